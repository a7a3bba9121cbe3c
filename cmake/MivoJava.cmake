# Compiling Java sources with ecj for the VM (source 1.3, class files of version 1.1) and packing
# class files and resources into tesk archives with build/tsk.

find_program(MIVO_ECJ ecj)
if(NOT MIVO_ECJ)
  message(FATAL_ERROR "ecj not found: install the Debian package ecj (./test.sh does this)")
endif()

# Directory holding the compiled class library, named as the compiler sees it (java/lang/...).
set(MIVO_CLASSLIB_CLASSES ${CMAKE_BINARY_DIR}/classlib/classes)

# mivo_java_tsk(<target> OUTPUT <file.tsk> SOURCES <java files...>
#               [RESOURCES <name=file>...] [PDB])
# Compiles SOURCES against the class library and packs the classes (and resources) into OUTPUT.
function(mivo_java_tsk target)
  cmake_parse_arguments(ARG "PDB" "OUTPUT" "SOURCES;RESOURCES" ${ARGN})
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/${target}.classes)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  set(pdb "")
  if(ARG_PDB)
    set(pdb --pdb)
  endif()
  set(resource_files "")
  foreach(r ${ARG_RESOURCES})
    string(REGEX REPLACE "^[^=]*=" "" f "${r}")
    list(APPEND resource_files ${f})
  endforeach()
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
    COMMAND ${MIVO_ECJ} -source 1.3 -target 1.1 -nowarn -proceedOnError:false
            -bootclasspath ${MIVO_CLASSLIB_CLASSES} -d ${classes} ${ARG_SOURCES}
    COMMAND $<TARGET_FILE:tsk> create ${pdb} ${ARG_OUTPUT} ${classes} ${ARG_RESOURCES}
    DEPENDS ${ARG_SOURCES} ${resource_files} tsk mivo_classlib
    COMMENT "Compiling and packing ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
