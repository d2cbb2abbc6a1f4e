# The developer kit for a 64-bit host: install the build to a fresh prefix,
# build the kit's C and C++ hosts with the 64-bit toolchain from that prefix
# only, lay out what they ship (UvcLq73_RUNTIME_DIR, the camera's library in
# its x86/) and run them and the kit's 64-bit lq73ctl in the win64 prefix.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DTOOLCHAIN= -DGENERATOR= -DRUN_IN_WINE=
#         -DWINE_PREFIX= -DEXPECTED_SERIAL= -DEXPECTED_USER_ACTIVE=
#         -DEXPECTED_LED= -P kit_x64_test.cmake
set(host ${WORK_DIR}/host)

include(${CMAKE_CURRENT_LIST_DIR}/kit_install.cmake)
step("configure the 64-bit host" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/host -B ${host}
     -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73)
step("build the 64-bit host" ${CMAKE_COMMAND} --build ${host})

# What the 64-bit library needs beside it: its x86/ folder, with the
# camera's library added.
file(COPY ${kit}/bin64/x86 DESTINATION ${host})
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${host}/x86)
file(COPY ${kit}/bin64/ DESTINATION ${WORK_DIR}/ctl)
file(COPY ${BUILD_DIR}/bin/cam_interface.dll DESTINATION ${WORK_DIR}/ctl/x86)

set(runs "${host}/kit_host_c.exe|c serial ${EXPECTED_SERIAL} user-active ${EXPECTED_USER_ACTIVE}\n"
         "${host}/kit_host_cpp.exe|cpp serial ${EXPECTED_SERIAL} led ${EXPECTED_LED}\n")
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
