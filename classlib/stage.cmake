# Stages the compiled class library for packing (cmake -P, with CLASSES, STAGE and STUBS set):
# a copy of CLASSES without the classes of the compile-only stubs in STUBS, and with the three
# language-core classes moved from java/lang to mivo/lang, where the machine's class name
# mapping looks for them. Their class files keep the java/lang names.
file(REMOVE_RECURSE ${STAGE})
file(COPY ${CLASSES}/ DESTINATION ${STAGE})

file(GLOB_RECURSE stubs RELATIVE ${STUBS} ${STUBS}/*.java)
foreach(stub ${stubs})
  string(REGEX REPLACE "\\.java$" "" base ${stub})
  file(GLOB nested ${STAGE}/${base}$*.class)
  file(REMOVE ${STAGE}/${base}.class ${nested})
endforeach()

file(MAKE_DIRECTORY ${STAGE}/mivo/lang)
foreach(name Object String StringBuffer)
  if(NOT EXISTS ${STAGE}/java/lang/${name}.class)
    message(FATAL_ERROR "the class library has no java/lang/${name}")
  endif()
  file(RENAME ${STAGE}/java/lang/${name}.class ${STAGE}/mivo/lang/${name}.class)
endforeach()

# Folders left empty by the moves would only clutter the archive.
file(GLOB_RECURSE left LIST_DIRECTORIES false ${STAGE}/java/*)
if(NOT left)
  file(REMOVE_RECURSE ${STAGE}/java)
endif()
