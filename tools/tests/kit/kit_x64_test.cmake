# The developer kit for a 64-bit host: install the build to a fresh prefix,
# build the kit's C and C++ hosts from that prefix only with the kit's
# example 64-bit toolchain file (the compilers and nothing else), each laid
# out by uvclq73_deploy() (the library, its x86/, the compiler's runtime),
# add the camera's library to x86/ and run them and the kit's 64-bit lq73ctl
# in the win64 prefix.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DGENERATOR= -DRUN_IN_WINE=
#         -DWINE_PREFIX= -DEXPECTED_SERIAL= -DEXPECTED_USER_ACTIVE=
#         -DEXPECTED_LED= -P kit_x64_test.cmake
set(host ${WORK_DIR}/host)

include(${CMAKE_CURRENT_LIST_DIR}/kit_install.cmake)
kit_toolchain(toolchain x86_64)
step("configure the 64-bit host" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/host -B ${host}
     -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73)
step("build the 64-bit host" ${CMAKE_COMMAND} --build ${host})

# What the 64-bit library needs beside it is there: its x86/ folder, to
# which the camera's library is added.
foreach(f UvcLq73.dll x86/UvcLq73.dll x86/UvcLq73Host32.exe)
  if(NOT EXISTS ${host}/${f})
    message(FATAL_ERROR "the host's build did not put ${f} beside it")
  endif()
endforeach()
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${host}/x86)
file(COPY ${kit}/bin64/ DESTINATION ${WORK_DIR}/ctl)
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${WORK_DIR}/ctl/x86)

set(runs "${host}/kit_host_c.exe|c serial ${EXPECTED_SERIAL} user-active ${EXPECTED_USER_ACTIVE}\n"
         "${host}/kit_host_cpp.exe|cpp serial ${EXPECTED_SERIAL} led ${EXPECTED_LED}\n"
         "${host}/kit_host_layer.exe|layer serial ${EXPECTED_SERIAL} led ${EXPECTED_LED}\n")
# A camera of the run's own for each program (the name has at most 47 characters).
string(RANDOM LENGTH 12 tag)
set(n 0)
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" run "${run}")
  list(GET run 0 exe)
  list(GET run 1 expected)
  math(EXPR n "${n} + 1")
  get_filename_component(dir ${exe} DIRECTORY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=kit64-${tag}-${n}
                          ${RUN_IN_WINE} ${WINE_PREFIX} 60 ${exe}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 90)
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${expected}")
    message(FATAL_ERROR "${exe}: exit ${rc}\nstdout: ${out}\nstderr: ${err}")
  endif()
  message(STATUS "${exe}: ${out}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env CAMSIM_INSTANCE=kit64-${tag}-ctl
                        ${RUN_IN_WINE} ${WINE_PREFIX} 60 ${WORK_DIR}/ctl/lq73ctl.exe info --json
                WORKING_DIRECTORY ${WORK_DIR}/ctl RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 90)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^{\"serial\":\"${EXPECTED_SERIAL}\",")
  message(FATAL_ERROR "the kit's 64-bit lq73ctl.exe: exit ${rc}\nstdout: ${out}\nstderr: ${err}")
endif()
message(STATUS "the kit's 64-bit lq73ctl.exe: ${out}")
