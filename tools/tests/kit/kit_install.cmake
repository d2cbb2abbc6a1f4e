# What every kit test starts with: step(), and the build installed to a fresh
# prefix ${kit} under WORK_DIR (removed first, so no run sees an earlier one).
# Each step has a limit of its own, so a stuck one is named ("... failed
# (Process terminated due to timeout)") before ctest's limit ends the test;
# step_output holds what the last step printed.
set(kit ${WORK_DIR}/kit)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out
                  TIMEOUT 150)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${kit})
