# The 64-bit half of bench/. Included by bench/CMakeLists.txt.

# The bridge's cost for a 64-bit host (scripts/bench runs it in win64),
# with the 32-bit echo process of its bare side beside the helper.
add_executable(lq73_bridge_bench bridge/lq73_bridge_bench.cpp bench_report.cpp)
target_include_directories(lq73_bridge_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lq73_bridge_bench PRIVATE lq73_bench_common lq73_test_support)
add_custom_command(TARGET lq73_bridge_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${UVCLQ73_X86_BUILD}/bin/lq73_pipe_echo.exe
          ${CMAKE_BINARY_DIR}/bin/x86/)
# The fault soak of a 64-bit host: the helper killed at chosen moments, then
# at random among the faults; scripts/soak --x64 runs longer ones. The suite
# gives it a number of operations with a time cap, not a duration.
add_executable(lq73_bridge_soak soak/bridge_soak.cpp soak/soak_checks.cpp soak/own_events.cpp)
target_include_directories(lq73_bridge_soak PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/soak)
target_link_libraries(lq73_bridge_soak PRIVATE lq73_bench_common lq73_test_support uvclq73_common)
lq73_add_wine_test(NAME soak COMMAND lq73_bridge_soak ARGS --ops 400 --seconds 60 TIMEOUT 240)
