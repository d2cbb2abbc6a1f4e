# The developer kit as a customer meets it: install the build to a fresh
# prefix, configure and build host projects (C and C++) that know only that
# prefix, one with MinGW (the kit's example toolchain file, which names the
# compilers and nothing else) and one with the MSVC-compatible tools (clang
# in MSVC mode, lld-link, UvcLq73.lib), and run them under Wine against the
# simulated camera.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DGENERATOR= -DRUN_IN_WINE=
#         -DWINE_PREFIX= -DOBJDUMP= -DEXPECTED_SERIAL= -DEXPECTED_USER_ACTIVE=
#         -DEXPECTED_LED= -P kit_test.cmake
set(host_src ${CMAKE_CURRENT_LIST_DIR}/host)
set(msvc_host_src ${CMAKE_CURRENT_LIST_DIR}/msvc_host)
set(host ${WORK_DIR}/host)
set(msvc_host ${WORK_DIR}/msvc_host)

include(${CMAKE_CURRENT_LIST_DIR}/kit_install.cmake)

foreach(f bin/UvcLq73.dll bin/UvcLq73.dll.debug bin/lq73panel.exe lib/libUvcLq73.dll.a
          lib/UvcLq73.lib
          lib/UvcLq73.def include/UvcLq73.h include/UvcLq73.hpp include/UvcLq73Import.hpp
          lib/cmake/UvcLq73/UvcLq73Config.cmake lib/cmake/UvcLq73/UvcLq73ConfigVersion.cmake)
  if(NOT EXISTS ${kit}/${f})
    message(FATAL_ERROR "the kit lacks ${f}")
  endif()
endforeach()

# The kit's DLL is stripped and names its debug information, which the file
# beside it holds.
step("list the kit DLL's sections" ${OBJDUMP} -h ${kit}/bin/UvcLq73.dll)
if(step_output MATCHES "\\.debug_" OR NOT step_output MATCHES "\\.gnu_debuglink")
  message(FATAL_ERROR "the kit's UvcLq73.dll is not stripped with a debug link:\n${step_output}")
endif()
step("read the debug link" ${OBJDUMP} -s -j .gnu_debuglink ${kit}/bin/UvcLq73.dll)
if(NOT step_output MATCHES "UvcLq73\\.dll\\.debu")
  message(FATAL_ERROR "the debug link does not name UvcLq73.dll.debug:\n${step_output}")
endif()
step("list the debug file's sections" ${OBJDUMP} -h ${kit}/bin/UvcLq73.dll.debug)
if(NOT step_output MATCHES "\\.debug_info")
  message(FATAL_ERROR "UvcLq73.dll.debug holds no debug information:\n${step_output}")
endif()
# The kit is the library for hosts: no test program, and the simulated camera
# and the recorder only in their own sim/ and recorder/ folders.
file(GLOB_RECURSE extra RELATIVE ${kit} ${kit}/*cam_interface* ${kit}/*camsim* ${kit}/*_tests*)
list(FILTER extra EXCLUDE REGEX "^(sim/(x64/x86/)?|recorder/)cam_interface\\.dll(\\.debug)?$")
if(extra)
  message(FATAL_ERROR "the kit holds build-only files: ${extra}")
endif()

# The toolchain roots every package search under the compiler's sysroot, so
# the kit is named by its config folder, as a cross-building customer would.
kit_toolchain(toolchain i686)
step("configure the host" ${CMAKE_COMMAND} -S ${host_src} -B ${host} -G ${GENERATOR}
     -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73)
step("build the host" ${CMAKE_COMMAND} --build ${host})
step("configure the MSVC-ABI host" ${CMAKE_COMMAND} -S ${msvc_host_src} -B ${msvc_host}
     -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${msvc_host_src}/clang-msvc-i686.cmake
     -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73)
step("build the MSVC-ABI host" ${CMAKE_COMMAND} --build ${msvc_host})

# The camera's interface library is the user's, not the kit's.
foreach(dir ${host} ${msvc_host})
  file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${dir})
  if(NOT EXISTS ${dir}/UvcLq73.dll)
    message(FATAL_ERROR "the host's build did not copy UvcLq73.dll into ${dir}")
  endif()
endforeach()
# Each run gets a simulated camera of its own, never the prefix's persistent
# one that other tests' hosts or a user would share.
string(RANDOM LENGTH 12 run_tag)
set(run_count 0)
function(run_in_wine exe dir)
  math(EXPR run_count "${run_count} + 1")
  set(run_count ${run_count} PARENT_SCOPE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=kit-${run_tag}-${run_count}
                          ${RUN_IN_WINE} ${WINE_PREFIX} 60 ${exe} ${ARGN}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 90)
  string(REPLACE "\r" "" out "${out}")
  set(run_rc ${rc} PARENT_SCOPE)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

set(expected_c "c serial ${EXPECTED_SERIAL} user-active ${EXPECTED_USER_ACTIVE}\n")
set(expected_cpp "cpp serial ${EXPECTED_SERIAL} led ${EXPECTED_LED}\n")
foreach(lang c cpp)
  foreach(kind kit msvc)
    set(dir ${host})
    if(kind STREQUAL "msvc")
      set(dir ${msvc_host})
    endif()
    run_in_wine(${dir}/${kind}_host_${lang}.exe ${dir})
    set(expected "${expected_${lang}}")
    if(kind STREQUAL "msvc")
      set(expected "msvc ${expected}")
    endif()
    if(NOT run_rc EQUAL 0 OR NOT run_out STREQUAL "${expected}")
      message(FATAL_ERROR "${kind}_host_${lang}.exe: exit ${run_rc}\nstdout: ${run_out}\nstderr: ${run_err}")
    endif()
    message(STATUS "${kind}_host_${lang}.exe: ${run_out}")
  endforeach()
endforeach()
# The C++ layer, from the kit's header alone.
run_in_wine(${host}/kit_host_layer.exe ${host})
if(NOT run_rc EQUAL 0 OR NOT run_out STREQUAL "layer serial ${EXPECTED_SERIAL} led ${EXPECTED_LED}\n")
  message(FATAL_ERROR "kit_host_layer.exe: exit ${run_rc}\nstdout: ${run_out}\nstderr: ${run_err}")
endif()
message(STATUS "kit_host_layer.exe: ${run_out}")

# The kit's lq73ctl runs from its bin/ alone, given the camera's library.
set(ctl ${WORK_DIR}/ctl)
file(COPY ${kit}/bin/ DESTINATION ${ctl})
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${ctl})
run_in_wine(${ctl}/lq73ctl.exe ${ctl} info --json)
if(NOT run_rc EQUAL 0 OR NOT run_out MATCHES "^{\"serial\":\"${EXPECTED_SERIAL}\",")
  message(FATAL_ERROR "the kit's lq73ctl.exe: exit ${run_rc}\nstdout: ${run_out}\nstderr: ${run_err}")
endif()
message(STATUS "the kit's lq73ctl.exe: ${run_out}")
