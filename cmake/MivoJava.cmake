# Compiling Java sources with ecj for the VM (source 1.3, class files of version 1.1) and packing
# class files and resources into tesk archives with build/tsk.

find_program(MIVO_ECJ ecj)
if(NOT MIVO_ECJ)
  message(FATAL_ERROR "ecj not found: install the Debian package ecj (./test.sh does this)")
endif()
# -inlineJSR: finally blocks are copied into each way out instead of being called as subroutines
# (jsr/ret), whose code the VM checks less closely and never translates.
set(MIVO_ECJ_FLAGS -source 1.3 -target 1.1 -inlineJSR -encoding UTF-8)

# The compiled class library, named as the compiler sees it (java/lang/..., plus the compile-only
# stubs): applications and tests compile against this folder and nothing else. The stamp is
# touched after every compilation of the library.
set(MIVO_CLASSLIB_CLASSES ${CMAKE_BINARY_DIR}/classlib/classes)
set(MIVO_CLASSLIB_STAMP ${CMAKE_BINARY_DIR}/classlib/classes.stamp)

# mivo_java_tsk(<target> OUTPUT <file.tsk> [SOURCES <java files...>]
#               [RESOURCES <name=file>...] [PDB])
# Compiles SOURCES against the class library and packs the classes, and each resource file
# under its name, into OUTPUT (database form with PDB). Relative paths are taken from the
# current source folder. The archive is rebuilt when a source, a resource or the library changes.
function(mivo_java_tsk target)
  cmake_parse_arguments(ARG "PDB" "OUTPUT" "SOURCES;RESOURCES" ${ARGN})
  if(NOT ARG_OUTPUT)
    message(FATAL_ERROR "mivo_java_tsk(${target}): OUTPUT is required")
  endif()
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/${target}.classes)
  set(pdb "")
  if(ARG_PDB)
    set(pdb --pdb)
  endif()

  set(sources "")
  foreach(s ${ARG_SOURCES})
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${s})
  endforeach()
  set(resources "")
  set(resource_files "")
  foreach(r ${ARG_RESOURCES})
    string(REGEX MATCH "^[^=]*" name "${r}")
    string(REGEX REPLACE "^[^=]*=" "" f "${r}")
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND resources "${name}=${f}")
    list(APPEND resource_files ${f})
  endforeach()

  set(compile "")
  if(sources)
    set(compile COMMAND ${MIVO_ECJ} ${MIVO_ECJ_FLAGS} -nowarn
                -bootclasspath ${MIVO_CLASSLIB_CLASSES} -d ${classes} ${sources})
  endif()
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
    ${compile}
    COMMAND $<TARGET_FILE:tsk> create ${pdb} ${ARG_OUTPUT} ${classes} ${resources}
    DEPENDS ${sources} ${resource_files} ${MIVO_CLASSLIB_STAMP} tsk mivo_classlib
    COMMENT "Compiling and packing ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
