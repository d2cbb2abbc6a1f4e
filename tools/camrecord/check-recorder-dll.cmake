# Host-side check of the recorder's tables, run by ctest as
#   cmake -DOBJDUMP=... -DDLL=... -P this
# It exports exactly the four entry points of cam_interface.dll and imports
# only from kernel32 and the C runtime.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [A-Za-z_0-9@]+" rows "${dump}")
set(exports "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".*\\] " "" name "${row}")
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
set(expected Cam_CloseDevice Cam_DeviceIOCtrl Cam_OpenDevice Cam_ResetDevice)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "the recorder exports '${exports}', not '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  if(NOT dll MATCHES "^(KERNEL32|msvcrt)\\.dll$")
    message(FATAL_ERROR "the recorder imports ${dll}: only KERNEL32.dll and msvcrt.dll may travel")
  endif()
endforeach()
message(STATUS "recorder: exports ${exports}; imports ${imports}")
