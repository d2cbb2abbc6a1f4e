# The 32-bit test programs, run in the win32 prefix (and, where they say so,
# in win64 under WoW64) against the 32-bit UvcLq73.dll. Included by
# tests/CMakeLists.txt.
set(LQ73_TEST_MAIN GTest::gtest_main)

# The DLL's own tables, checked on the host: the export names of the .def
# and imports from system DLLs only (no compiler runtime DLL).
add_test(NAME dll_tables
  COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP}
    -DDLL=$<TARGET_FILE:UvcLq73>
    -DDEF=${PROJECT_SOURCE_DIR}/UvcLq73.def
    -DALLOWED_IMPORTS=KERNEL32.dll,USER32.dll,msvcrt.dll,ADVAPI32.dll
    -P ${PROJECT_SOURCE_DIR}/cmake/check-dll-exports.cmake)

# scripts/test's rerun of tests that Wine failed, with fake programs on the
# host (no Wine).
add_test(NAME rig_rerun COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/rig/rerun_test.sh)
set_tests_properties(rig_rerun PROPERTIES TIMEOUT 120 LABELS host)

# The links of the Markdown pages: README.md, docs/, the kit's and the
# samples' pages (no Wine).
add_test(NAME docs_links
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/lib/md_links.py README.md docs kit samples
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(docs_links PROPERTIES TIMEOUT 60 LABELS host)

# variants/<v>/: a copy of UvcLq73.dll beside each cam_interface.dll that
# lacks one entry point (the library looks for it beside itself).
set(variant_copies "")
foreach(v no-open no-reset no-ioctl no-close with-helper)
  set(copy ${CMAKE_BINARY_DIR}/variants/${v}/UvcLq73.dll)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/variants/${v}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:UvcLq73> ${copy}
    DEPENDS UvcLq73)
  list(APPEND variant_copies ${copy})
endforeach()
add_custom_target(lq73_variants ALL DEPENDS ${variant_copies})
add_dependencies(lq73_variants cam_interface_no_open cam_interface_no_reset
                 cam_interface_no_ioctl cam_interface_no_close cam_interface_with_helper)

# variants/missing-export/: a UvcLq73.dll of the same code whose export list
# lacks its last line, the 32-bit half of a mismatched bridge (tests/bridge/).
file(READ ${PROJECT_SOURCE_DIR}/UvcLq73.def full_def)
string(REGEX REPLACE "\n[^\n]+\n*$" "\n" short_def "${full_def}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/variants/missing-export.def CONTENT "${short_def}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/UvcLq73.def)
add_library(UvcLq73_missing_export SHARED ${PROJECT_SOURCE_DIR}/src/core/dll_main.cpp
            ${CMAKE_BINARY_DIR}/variants/missing-export.def)
target_link_libraries(UvcLq73_missing_export PRIVATE uvclq73_objects user32 kernel32)
set_target_properties(UvcLq73_missing_export PROPERTIES OUTPUT_NAME UvcLq73 PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/missing-export
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/missing-export)
add_dependencies(lq73_variants UvcLq73_missing_export)
add_dependencies(lq73_test_support lq73_variants)

# planted/app/: a host with UvcLq73.dll beside it and no cam_interface.dll.
add_executable(planted_host core/planted_host.cpp)
target_link_libraries(planted_host PRIVATE UvcLq73::UvcLq73 lq73_test_support)
set_target_properties(planted_host PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/planted/app)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/planted/app/UvcLq73.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/planted/app
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:UvcLq73> ${CMAKE_BINARY_DIR}/planted/app/
  DEPENDS UvcLq73)
add_custom_target(lq73_planted ALL DEPENDS ${CMAKE_BINARY_DIR}/planted/app/UvcLq73.dll)
add_dependencies(lq73_planted planted_host)

# One line per test folder: every *.cpp of tests/<dir>/ -> <dir>_tests.exe.
# The long-working-directory cases share the prefix's drive-root log file.
lq73_add_test_dir(core SHARDS 4 EXCLUDE planted_host.cpp
                  ONE_PROCESS drive_root Boundary/LongCwd.*)
# The platform report differs between the prefixes.
lq73_add_wine_test(NAME core_platform COMMAND core_tests ARGS --gtest_filter=Platform.*
                   PREFIXES win64)
add_dependencies(core_tests lq73_planted)
lq73_add_test_dir(diag_internal LIBS uvclq73_diag)
lq73_add_test_dir(controls)
lq73_add_test_dir(controls_internal LIBS uvclq73_objects)
lq73_add_test_dir(caminterface_internal LIBS uvclq73_seamed_objects)
lq73_add_test_dir(verified_open)
# The simulated camera itself, its variants and its scripting.
lq73_add_test_dir(sim)
add_subdirectory(notify)  # the poller; its stress test has its own registration
# The C++ layer (include/UvcLq73.hpp) on its own: what it adds to the C
# interface, against the simulated camera in this process.
lq73_add_test_dir(cpp_layer SHARDS 2 LIBS UvcLq73::UvcLq73)
# UvcLq73Boxes.dll through its C interface, in this process and from C hosts.
lq73_add_test_dir(boxes LIBS UvcLq73::Boxes)
include(${CMAKE_CURRENT_SOURCE_DIR}/boxes/boxes.cmake)
# A second compiler on the C++ layer: clang (MinGW target) compiles a use of
# every part of it with the project's warnings as errors.
find_program(LQ73_CLANGXX clang++)
if(LQ73_CLANGXX)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_test(NAME cpp_layer_clang
    COMMAND ${LQ73_CLANGXX} --target=i686-w64-mingw32 -std=c++17 -fsyntax-only
      -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Wformat=2
      -Wnull-dereference -Werror
      -isystem ${gcc_include}/c++ -isystem ${gcc_include}/c++/i686-w64-mingw32
      -I${PROJECT_SOURCE_DIR}/include -I${UVCLQ73_GENERATED_INCLUDE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/cpp_layer_clang/uses_layer.cpp)
  # Below C++17 the header stops at once with a reason, not deep in <optional>.
  add_test(NAME cpp_layer_needs_cxx17
    COMMAND ${LQ73_CLANGXX} --target=i686-w64-mingw32 -std=c++14 -fsyntax-only
      -isystem ${gcc_include}/c++ -isystem ${gcc_include}/c++/i686-w64-mingw32
      -I${PROJECT_SOURCE_DIR}/include -I${UVCLQ73_GENERATED_INCLUDE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/cpp_layer_clang/uses_layer.cpp)
  set_tests_properties(cpp_layer_needs_cxx17 PROPERTIES
    PASS_REGULAR_EXPRESSION "error: \"UvcLq73.hpp needs C\\+\\+17"
    FAIL_REGULAR_EXPRESSION "optional' in namespace 'std'")
  # UvcLq73Import.hpp on its own: it needs neither UvcLq73.h nor the rest of
  # the layer, and below C++17 it too stops with its reason.
  add_test(NAME cpp_layer_import_clang
    COMMAND ${LQ73_CLANGXX} --target=i686-w64-mingw32 -std=c++17 -fsyntax-only
      -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Wformat=2
      -Wnull-dereference -Werror
      -isystem ${gcc_include}/c++ -isystem ${gcc_include}/c++/i686-w64-mingw32
      -I${PROJECT_SOURCE_DIR}/include
      ${CMAKE_CURRENT_SOURCE_DIR}/cpp_layer_clang/uses_import.cpp)
  add_test(NAME cpp_layer_import_needs_cxx17
    COMMAND ${LQ73_CLANGXX} --target=i686-w64-mingw32 -std=c++14 -fsyntax-only
      -isystem ${gcc_include}/c++ -isystem ${gcc_include}/c++/i686-w64-mingw32
      -I${PROJECT_SOURCE_DIR}/include
      ${CMAKE_CURRENT_SOURCE_DIR}/cpp_layer_clang/uses_import.cpp)
  set_tests_properties(cpp_layer_import_needs_cxx17 PROPERTIES
    PASS_REGULAR_EXPRESSION "error: \"UvcLq73Import.hpp needs C\\+\\+17"
    FAIL_REGULAR_EXPRESSION "as_const")
endif()
# lq73ctl and the developer kit, as customers get them.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/tests ${CMAKE_CURRENT_BINARY_DIR}/tools)
