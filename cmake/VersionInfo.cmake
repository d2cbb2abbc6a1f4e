# The project's one version (project() in the top-level CMakeLists.txt) and
# its copyright, as every shipped file states them:
#  - include/UvcLq73Version.h in the build, which UvcLq73.h includes and the
#    kit installs beside it;
#  - the version block of each DLL and EXE, added by lq73_version_block();
#  - the CMake package's version file and the kit's zip name (cmake/install.cmake,
#    scripts/package).
set(UVCLQ73_COPYRIGHT "Copyright (c) 2026 The UvcLq73 authors")
set(UVCLQ73_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UvcLq73Version.h.in
               ${UVCLQ73_GENERATED_INCLUDE_DIR}/UvcLq73Version.h @ONLY)
include_directories(${UVCLQ73_GENERATED_INCLUDE_DIR})

# lq73_version_block(<target> <description>): the target's version block,
# with the file name its output has.
function(lq73_version_block target description)
  get_target_property(type ${target} TYPE)
  get_target_property(prefix ${target} PREFIX)
  if(type STREQUAL "SHARED_LIBRARY")
    set(lq73_file_type VFT_DLL)
    set(suffix .dll)
  else()
    set(lq73_file_type VFT_APP)
    set(suffix .exe)
    set(prefix "")
  endif()
  if(NOT prefix)
    set(prefix "")
  endif()
  get_target_property(base ${target} OUTPUT_NAME)
  if(NOT base)
    set(base ${target})
  endif()
  set(lq73_file_name ${prefix}${base}${suffix})
  set(lq73_description "${description}")
  set(rc ${CMAKE_BINARY_DIR}/version_blocks/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_block.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
