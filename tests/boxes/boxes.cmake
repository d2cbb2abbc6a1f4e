# What tests/boxes/ adds beside boxes_tests.exe, in both halves (included by
# tests/x86.cmake and tests/x64.cmake after the folder's line):
#  - the C hosts that c_host_test.cpp runs, built from one C file with the
#    project's warnings: boxes_c_host links both import libraries,
#    boxes_c_loader neither (it loads both DLLs by name);
#  - the table check of UvcLq73Boxes.dll: its three exports, imports from
#    system DLLs only.
add_executable(boxes_c_host ${CMAKE_CURRENT_LIST_DIR}/c_host/unattended_host.c)
target_link_libraries(boxes_c_host PRIVATE UvcLq73::UvcLq73 UvcLq73::Boxes)
add_executable(boxes_c_loader ${CMAKE_CURRENT_LIST_DIR}/c_host/unattended_host.c)
target_compile_definitions(boxes_c_loader PRIVATE LQ73_BOXES_LOADER)
target_include_directories(boxes_c_loader PRIVATE ${PROJECT_SOURCE_DIR}/include
                           ${UVCLQ73_GENERATED_INCLUDE_DIR})
add_dependencies(boxes_c_loader UvcLq73Boxes)
add_dependencies(boxes_tests boxes_c_host boxes_c_loader)

add_test(NAME ${LQ73_TEST_NAME_PREFIX}boxes_dll_tables
  COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP}
    -DDLL=$<TARGET_FILE:UvcLq73Boxes>
    -DDEF=${CMAKE_BINARY_DIR}/lib/boxes/UvcLq73Boxes_link.def
    -DROWS=NONE
    -DALLOWED_IMPORTS=KERNEL32.dll,USER32.dll,msvcrt.dll
    -P ${PROJECT_SOURCE_DIR}/cmake/check-dll-exports.cmake)
