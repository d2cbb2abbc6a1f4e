# The 32-bit half of bench/. Included by bench/CMakeLists.txt.

# The bare side of the bridge's benchmark, built for 32 bits.
add_executable(lq73_pipe_echo WIN32 bridge/pipe_echo.cpp)
target_link_options(lq73_pipe_echo PRIVATE -municode)

# One file per --only section, the timing harness in harness.cpp.
add_executable(lq73_bench lq73_bench.cpp harness.cpp bench_report.cpp poller_bench.cpp
               requests_bench.cpp open_bench.cpp runlog_bench.cpp)
# The library's objects give the bench the internal run-log writer; the
# figures themselves go through the DLL, loaded by path like a host does.
target_link_libraries(lq73_bench PRIVATE lq73_bench_common lq73_test_support
                      uvclq73_objects user32 kernel32)
add_dependencies(lq73_bench UvcLq73 cam_interface)

add_executable(lq73_soak soak/soak_driver.cpp soak/op_catalogue.cpp soak/soak_checks.cpp soak/reliability_probes.cpp
               soak/own_events.cpp)
target_link_libraries(lq73_soak PRIVATE lq73_bench_common lq73_test_support uvclq73_common user32
                      kernel32)
add_dependencies(lq73_soak UvcLq73 cam_interface)
# A short soak in the suite, counted in operations with time caps (the
# warm-up makes a tenth of them); scripts/soak runs longer ones.
lq73_add_wine_test(NAME soak COMMAND lq73_soak ARGS --ops 1500 --seconds 90 --warmup 30
                   TIMEOUT 240)
