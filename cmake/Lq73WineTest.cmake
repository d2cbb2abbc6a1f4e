# Registration of Windows test programs that ctest runs under Wine.
#
# lq73_add_wine_test(NAME <name> COMMAND <exe-target> [ARGS ...]
#                    [PREFIXES win32 win64] [SHARDS <k>] [TIMEOUT <s>]
#                    [ENVIRONMENT VAR=value ...])
#   One ctest test per prefix and shard: <name>.<prefix>, or
#   <name>.<prefix>.<i> when SHARDS > 1 (gtest's own sharding splits the
#   tests of the program). Each test sees LQ73_PREFIX=<prefix>. Default
#   prefix win32, one shard, 120 s. The 64-bit build's tests are named
#   x64.<name>...
#
# lq73_add_test_dir(<dir> [PREFIXES ...] [SHARDS <k>] [TIMEOUT <s>]
#                   [LIBS <lib>...] [EXCLUDE <file>...]
#                   [ONE_PROCESS <name> <gtest-filter> ...])
#   Builds every *.cpp of tests/<dir>/ (but the EXCLUDEd ones) into
#   <dir>_tests.exe with gtest_main and lq73_test_support and registers it as
#   above: a new test folder is one line in tests/x86.cmake (tests/x64.cmake
#   for the 64-bit half).
#   ONE_PROCESS names groups of tests that share something of the prefix (a
#   file at the drive root, say): each group runs as the ctest test
#   <dir>_<name>, all its tests in one process, and the shards skip them.

set(LQ73_RUN_IN_WINE ${CMAKE_CURRENT_LIST_DIR}/run-in-wine.sh)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(LQ73_TEST_NAME_PREFIX x64.)
else()
  set(LQ73_TEST_NAME_PREFIX "")
endif()
set(LQ73_WINE_DIR ${CMAKE_BINARY_DIR}/wine CACHE PATH
    "Folder of the Wine prefixes made by scripts/lib/wine-env.sh")

function(lq73_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;COMMAND;SHARDS;TIMEOUT"
                        "ARGS;PREFIXES;ENVIRONMENT")
  if(NOT T_NAME OR NOT T_COMMAND)
    message(FATAL_ERROR "lq73_add_wine_test: NAME and COMMAND are required")
  endif()
  if(NOT T_PREFIXES AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(T_PREFIXES win64)  # a 64-bit program runs in the 64-bit Windows only
  elseif(NOT T_PREFIXES)
    set(T_PREFIXES win32)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(TARGET ${T_COMMAND})
    set(exe $<TARGET_FILE:${T_COMMAND}>)
  else()
    set(exe ${T_COMMAND})
  endif()
  # ctest's own limit stays behind the wrapper's, so the wrapper's kill of
  # the Windows process is what normally ends a stuck test.
  math(EXPR ctest_limit "${T_TIMEOUT} + 15")

  foreach(prefix IN LISTS T_PREFIXES)
    if(NOT prefix MATCHES "^win(32|64)$")
      message(FATAL_ERROR "lq73_add_wine_test: unknown prefix ${prefix}")
    endif()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      if(T_SHARDS GREATER 1)
        set(test ${LQ73_TEST_NAME_PREFIX}${T_NAME}.${prefix}.${i})
        set(shard_env GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${i})
      else()
        set(test ${LQ73_TEST_NAME_PREFIX}${T_NAME}.${prefix})
        set(shard_env "")
      endif()
      add_test(NAME ${test}
        COMMAND ${LQ73_RUN_IN_WINE} ${LQ73_WINE_DIR}/${prefix} ${T_TIMEOUT}
                ${exe} ${T_ARGS})
      set(env LQ73_PREFIX=${prefix} LQ73_TEST_NAME=${test} ${shard_env} ${T_ENVIRONMENT})
      # Under Wine a process that crashes can still exit with 0; its crash
      # report gives it away. A dead wineserver fails the test at once.
      set_tests_properties(${test} PROPERTIES
        TIMEOUT ${ctest_limit}
        LABELS "wine;${prefix}"
        ENVIRONMENT "${env}"
        FAIL_REGULAR_EXPRESSION "wine: Unhandled|Unhandled exception|wineserver crashed|run-in-wine: wineserver")
    endforeach()
  endforeach()
endfunction()

function(lq73_add_test_dir dir)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "SHARDS;TIMEOUT" "PREFIXES;LIBS;EXCLUDE;ONE_PROCESS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  foreach(skip IN LISTS T_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${skip})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "lq73_add_test_dir: no .cpp files in ${dir}/")
  endif()
  set(exe ${dir}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE lq73_test_support ${LQ73_TEST_MAIN} ${T_LIBS})
  set(extra "")
  if(T_TIMEOUT)
    list(APPEND extra TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_PREFIXES)
    list(APPEND extra PREFIXES ${T_PREFIXES})
  endif()
  set(shards "")
  if(T_SHARDS)
    set(shards SHARDS ${T_SHARDS})
  endif()
  if(NOT T_ONE_PROCESS)
    lq73_add_wine_test(NAME ${dir} COMMAND ${exe} ${extra} ${shards})
    return()
  endif()
  set(apart "")
  while(T_ONE_PROCESS)
    list(POP_FRONT T_ONE_PROCESS name filter)
    if(NOT filter)
      message(FATAL_ERROR "lq73_add_test_dir: ONE_PROCESS takes <name> <filter> pairs")
    endif()
    lq73_add_wine_test(NAME ${dir}_${name} COMMAND ${exe} ${extra} ARGS --gtest_filter=${filter})
    list(APPEND apart ${filter})
  endwhile()
  list(JOIN apart ":" apart)
  lq73_add_wine_test(NAME ${dir} COMMAND ${exe} ${extra} ${shards} ARGS --gtest_filter=-${apart})
endfunction()
