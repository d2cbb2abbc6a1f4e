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

# kit_toolchain(<var> <i686|x86_64>): the kit's example MinGW toolchain file
# of that architecture, checked to name the compilers and nothing else (no
# flags, no search roots), as a user's own file does.
function(kit_toolchain var arch)
  set(file ${kit}/samples/mingw-w64-${arch}.cmake)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the kit lacks samples/mingw-w64-${arch}.cmake")
  endif()
  file(STRINGS ${file} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^set\\((CMAKE_SYSTEM_NAME|CMAKE_C_COMPILER|CMAKE_CXX_COMPILER|CMAKE_RC_COMPILER) [^ ()]+\\)$")
      message(FATAL_ERROR "${file} holds more than the compilers: ${line}")
    endif()
  endforeach()
  set(${var} ${file} PARENT_SCOPE)
endfunction()
