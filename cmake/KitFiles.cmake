# lq73_shipped(<target> <description>), called once for every DLL and EXE
# that the kit holds (the top-level CMakeLists.txt lists them for each half):
# each gets its version block and a stripped copy in <build>/kit/bin with its debug information beside it
# (<file>.debug, named by the copy's .gnu_debuglink). The build's own files
# keep their debug information; install rules take the kit copies.
set(UVCLQ73_KIT_BIN ${CMAKE_BINARY_DIR}/kit/bin)
file(MAKE_DIRECTORY ${UVCLQ73_KIT_BIN})
add_custom_target(uvclq73_kit_files ALL)

# uvclq73_kit: everything the kit takes from this half, so that
# scripts/package builds that and nothing else (never the test programs):
# the shipped files, and of the 32-bit half the import libraries and the API
# reference, of the 64-bit half its UvcLq73.lib. What the install rules add
# to the kit from another target is added here too.
add_custom_target(uvclq73_kit)
add_dependencies(uvclq73_kit uvclq73_kit_files)
if(UVCLQ73_X64)
  add_dependencies(uvclq73_kit UvcLq73_msvc_lib)
else()
  add_dependencies(uvclq73_kit UvcLq73_implib api_docs)
endif()

# lq73_kit_strip(<target>): kit/bin/<file> and kit/bin/<file>.debug.
function(lq73_kit_strip target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(file ${target}.dll)
  else()
    set(file ${target}.exe)
  endif()
  add_custom_command(OUTPUT ${UVCLQ73_KIT_BIN}/${file} ${UVCLQ73_KIT_BIN}/${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug
            $<TARGET_FILE:${target}> ${file}
    WORKING_DIRECTORY ${UVCLQ73_KIT_BIN}
    DEPENDS ${target}
    COMMENT "Stripped ${file} and ${file}.debug for the kit")
  add_custom_target(${target}_kit_file DEPENDS ${UVCLQ73_KIT_BIN}/${file}
                                               ${UVCLQ73_KIT_BIN}/${file}.debug)
  add_dependencies(uvclq73_kit_files ${target}_kit_file)
endfunction()

# lq73_kit_install(<kit folder> <folder of kit copies> <file>...): those
# stripped files, each with its debug file, into that folder of the kit.
function(lq73_kit_install destination from)
  set(files "")
  foreach(file IN LISTS ARGN)
    list(APPEND files ${from}/${file} ${from}/${file}.debug)
  endforeach()
  install(FILES ${files} DESTINATION ${destination} COMPONENT kit)
endfunction()

macro(lq73_shipped target description)
  lq73_version_block(${target} "${description}")
  lq73_kit_strip(${target})
endmacro()
