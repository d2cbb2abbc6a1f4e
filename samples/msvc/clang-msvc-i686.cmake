# A 32-bit MSVC-ABI build with clang (see clang-msvc.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(UVCLQ73_SAMPLE_TARGET i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-msvc.cmake)
