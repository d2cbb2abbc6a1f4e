# What the kit promises a user with a camera and anyone they send a recording
# to: from the installed kit, `bin64\lq73ctl.exe record` (the 64-bit tool,
# whose camera side is bin64\x86\) records the camera and puts its library
# back; the recording, replayed by the kit's simulated camera
# (CAMSIM_PROFILE), is that camera to the kit's samples in 32 and 64 bits
# and to lq73ctl. The camera here is the kit's simulated one, copied where a
# camera's library goes and given values of its own by lq73ctl.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DGENERATOR= -DRUN_IN_WINE= -DWINE_DIR=
#         -DMINGW_X86= -DMINGW_X64= -P kit_replay_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../kit/kit_install.cmake)

file(COPY ${kit}/sim/cam_interface.dll DESTINATION ${kit}/bin64/x86)
set(camera_file Z:${WORK_DIR}/camera.state)
set(recording Z:${WORK_DIR}/camera.txt)

# run(<prefix> <env> <exe> <args...>): run_out, run_rc.
function(run prefix env exe)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env}
                          ${RUN_IN_WINE} ${WINE_DIR}/${prefix} 60 ${exe} ${ARGN}
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 150)
  string(REPLACE "\r" "" out "${out}")
  set(run_out "${out}" PARENT_SCOPE)
  set(run_rc "${rc}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

# The user's camera, set apart from the simulated camera's defaults.
foreach(setting "led;4" "standby-time;77" "exposure;321;auto")
  run(win64 CAMSIM_STATE_FILE=${camera_file} ${kit}/bin64/lq73ctl.exe ${setting})
  if(NOT run_rc EQUAL 0)
    message(FATAL_ERROR "lq73ctl ${setting} failed (${run_rc}):\n${run_out}\n${run_err}")
  endif()
endforeach()

run(win64 CAMSIM_STATE_FILE=${camera_file} ${kit}/bin64/lq73ctl.exe record --out ${recording})
if(NOT run_rc EQUAL 0 OR NOT run_out MATCHES "everything worked"
   OR NOT run_out MATCHES "The recording: ")
  message(FATAL_ERROR "lq73ctl record failed (${run_rc}):\n${run_out}\n${run_err}")
endif()
file(SHA256 ${kit}/sim/cam_interface.dll sim_hash)
file(SHA256 ${kit}/bin64/x86/cam_interface.dll camera_hash)
if(NOT sim_hash STREQUAL camera_hash OR EXISTS ${kit}/bin64/x86/cam_interface.real.dll)
  message(FATAL_ERROR "lq73ctl record did not put the camera's library back")
endif()
file(STRINGS ${WORK_DIR}/camera.txt header LIMIT_COUNT 1)
if(NOT header MATCHES "^lq73-camera-recording 1 ~")
  message(FATAL_ERROR "the recording does not begin with its format: ${header}")
endif()
message(STATUS "recorded:\n${run_out}")

# Anyone replays it: the samples of both architectures, and lq73ctl.
set(replay CAMSIM_PROFILE=${recording})
foreach(arch x86 x64)
  set(prefix win32)
  set(toolchain ${MINGW_X86})
  if(arch STREQUAL "x64")
    set(prefix win64)
    set(toolchain ${MINGW_X64})
  endif()
  set(dir ${WORK_DIR}/${arch}/c_host)
  step("configure c_host (${arch})" ${CMAKE_COMMAND} -S ${kit}/samples/c_host -B ${dir}
       -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DUvcLq73_DIR=${kit}/lib/cmake/UvcLq73
       -DCAM_INTERFACE=${kit}/sim/cam_interface.dll)
  step("build c_host (${arch})" ${CMAKE_COMMAND} --build ${dir})
  run(${prefix} ${replay} ${dir}/c_host.exe)
  if(NOT run_rc EQUAL 0 OR NOT run_out MATCHES "led 4\nexposure 321 \\(auto\\)")
    message(FATAL_ERROR "c_host (${arch}) on the recording: exit ${run_rc}\n${run_out}\n${run_err}")
  endif()
  message(STATUS "c_host (${arch}) on the recording: ${run_out}")
endforeach()
run(win32 ${replay} ${kit}/sim/lq73ctl.exe standby-time)
if(NOT run_rc EQUAL 0 OR NOT run_out STREQUAL "standby-time 77\n")
  message(FATAL_ERROR "sim/lq73ctl standby-time on the recording: exit ${run_rc}\n${run_out}")
endif()
run(win64 ${replay} ${kit}/bin64/lq73ctl.exe check)
if(NOT run_rc EQUAL 0 OR NOT run_out MATCHES "led 4, exposure 321 auto, standby-time 77")
  message(FATAL_ERROR "bin64/lq73ctl check on the recording: exit ${run_rc}\n${run_out}")
endif()
