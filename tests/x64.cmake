# The 64-bit test programs, run in the win64 prefix against the 64-bit
# UvcLq73.dll and its helper: the bridge's own tests, and the behaviour tests
# of the 32-bit library compiled once more from the same sources.
# Included by tests/CMakeLists.txt.

# Their main(): GoogleTest's, less the cases listed in
# support/bridge_exclusions.inc.
add_library(lq73_bridge_main STATIC support/bridge_main.cpp)
target_link_libraries(lq73_bridge_main PUBLIC GTest::gtest GTest::gmock user32)
set(LQ73_TEST_MAIN lq73_bridge_main)

add_test(NAME x64.dll_tables
  COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP}
    -DDLL=$<TARGET_FILE:UvcLq73>
    -DDEF=${UVCLQ73_X64_DEF}
    -DALLOWED_IMPORTS=KERNEL32.dll,USER32.dll,msvcrt.dll,ADVAPI32.dll
    -P ${PROJECT_SOURCE_DIR}/cmake/check-dll-exports.cmake)

lq73_add_test_dir(bridge PREFIXES win64 SHARDS 2 TIMEOUT 180)
# variants/missing-export/: the 32-bit library that lacks an export (see
# tests/x86.cmake), for a bridge test to put beside the helper.
add_custom_target(lq73_missing_export ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${UVCLQ73_X86_BUILD}/variants/missing-export/UvcLq73.dll
          ${CMAKE_BINARY_DIR}/variants/missing-export/UvcLq73.dll)
add_dependencies(bridge_tests lq73_missing_export)

# The behaviour tests, from the sources the 32-bit build runs. Left out:
# tests that link the library's internals (no 64-bit counterpart); the
# planted-host test (a 32-bit host program of its own); load_log_test.cpp,
# whose cases count on the load-time records of a 32-bit host, which differ
# by design (tests/bridge/run_log_test.cpp checks the 64-bit host's). Single
# cases that hold only in-process: tests/support/bridge_exclusions.inc.
lq73_add_test_dir(core SHARDS 4 EXCLUDE planted_host.cpp planted_test.cpp load_log_test.cpp)
# Every call crosses to the helper: on two busy cores these take more than
# twice their usual minute, so they get the room for it.
lq73_add_test_dir(controls TIMEOUT 240)
lq73_add_test_dir(verified_open TIMEOUT 240)
add_subdirectory(notify)

# lq73ctl built for 64 bits, end to end with the same test program.
set(tools_tests ${PROJECT_SOURCE_DIR}/tools/tests)
file(GLOB lq73ctl_test_sources CONFIGURE_DEPENDS ${tools_tests}/*.cpp)
add_executable(lq73ctl_tests ${lq73ctl_test_sources})
target_link_libraries(lq73ctl_tests PRIVATE lq73_test_support ${LQ73_TEST_MAIN})
add_dependencies(lq73ctl_tests lq73ctl lq73_ctrl_c)
add_executable(lq73_ctrl_c ${tools_tests}/ctrl_c/ctrl_c.cpp)
lq73_add_wine_test(NAME lq73ctl COMMAND lq73ctl_tests SHARDS 4 TIMEOUT 300)
# The recorder's tests, with the 64-bit lq73ctl and behaviour suites.
add_subdirectory(${tools_tests}/recorder ${CMAKE_CURRENT_BINARY_DIR}/recorder)

# The C++ layer's tests built for 64 bits, against the 64-bit library.
lq73_add_test_dir(cpp_layer SHARDS 2 LIBS UvcLq73::UvcLq73)

# UvcLq73Boxes.dll built for 64 bits: a call's box relayed from the helper and
# the poller's, which comes over the box channel, are reported in this process.
lq73_add_test_dir(boxes LIBS UvcLq73::Boxes)
include(${CMAKE_CURRENT_SOURCE_DIR}/boxes/boxes.cmake)

# A helper that misbehaves on purpose, for the bridge's tests: copied as
# x86\UvcLq73Host32.exe beside a copy of the 64-bit library.
add_executable(bridge_standin WIN32 bridge/standin/standin_helper.cpp)
target_include_directories(bridge_standin PRIVATE ${PROJECT_SOURCE_DIR}/src/bridge)
target_link_options(bridge_standin PRIVATE -municode)
add_dependencies(bridge_tests bridge_standin)
# The stand-in's answers are made from the wire records' op numbers.
target_include_directories(bridge_tests PRIVATE ${PROJECT_SOURCE_DIR}/src/bridge)
