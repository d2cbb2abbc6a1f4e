# The developer kit as a customer meets it: install the build to a fresh
# prefix, configure and build a host project (C and C++) that knows only that
# prefix, and run it under Wine against the simulated camera.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DTOOLCHAIN= -DGENERATOR= -DRUN_IN_WINE=
#         -DWINE_PREFIX= -DEXPECTED_SERIAL= -DEXPECTED_USER_ACTIVE=
#         -DEXPECTED_LED= -P kit_test.cmake
set(host_src ${CMAKE_CURRENT_LIST_DIR}/host)
set(kit ${WORK_DIR}/kit)
set(host ${WORK_DIR}/host)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${kit})

foreach(f bin/UvcLq73.dll lib/libUvcLq73.dll.a lib/UvcLq73.def include/UvcLq73.h
          lib/cmake/UvcLq73/UvcLq73Config.cmake lib/cmake/UvcLq73/UvcLq73ConfigVersion.cmake)
  if(NOT EXISTS ${kit}/${f})
    message(FATAL_ERROR "the kit lacks ${f}")
  endif()
endforeach()
# The kit is the library for hosts: no simulated camera, no test program.
file(GLOB_RECURSE extra RELATIVE ${kit} ${kit}/*cam_interface* ${kit}/*camsim* ${kit}/*_tests*)
if(extra)
  message(FATAL_ERROR "the kit holds build-only files: ${extra}")
endif()

# The toolchain roots every package search under the compiler's sysroot, so
# the kit is named by its config folder, as a cross-building customer would.
step("configure the host" ${CMAKE_COMMAND} -S ${host_src} -B ${host} -G ${GENERATOR}
     -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73)
step("build the host" ${CMAKE_COMMAND} --build ${host})

# The camera's interface library is the user's, not the kit's.
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${host})
if(NOT EXISTS ${host}/UvcLq73.dll)
  message(FATAL_ERROR "the host's build did not copy UvcLq73.dll beside it")
endif()
function(run_in_wine exe dir)
  execute_process(COMMAND ${RUN_IN_WINE} ${WINE_PREFIX} 60 ${exe} ${ARGN}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  set(run_rc ${rc} PARENT_SCOPE)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

set(expected_c "c serial ${EXPECTED_SERIAL} user-active ${EXPECTED_USER_ACTIVE}\n")
set(expected_cpp "cpp serial ${EXPECTED_SERIAL} led ${EXPECTED_LED}\n")
foreach(lang c cpp)
  run_in_wine(${host}/kit_host_${lang}.exe ${host})
  if(NOT run_rc EQUAL 0 OR NOT run_out STREQUAL "${expected_${lang}}")
    message(FATAL_ERROR "kit_host_${lang}.exe: exit ${run_rc}\nstdout: ${run_out}\nstderr: ${run_err}")
  endif()
  message(STATUS "kit_host_${lang}.exe: ${run_out}")
endforeach()

# The kit's lq73ctl runs from its bin/ alone, given the camera's library.
set(ctl ${WORK_DIR}/ctl)
file(COPY ${kit}/bin/ DESTINATION ${ctl})
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${ctl})
run_in_wine(${ctl}/lq73ctl.exe ${ctl} info --json)
if(NOT run_rc EQUAL 0 OR NOT run_out MATCHES "^{\"serial\":\"${EXPECTED_SERIAL}\",")
  message(FATAL_ERROR "the kit's lq73ctl.exe: exit ${run_rc}\nstdout: ${run_out}\nstderr: ${run_err}")
endif()
message(STATUS "the kit's lq73ctl.exe: ${run_out}")
