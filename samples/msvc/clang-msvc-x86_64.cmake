# A 64-bit MSVC-ABI build with clang (see clang-msvc.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(UVCLQ73_SAMPLE_TARGET x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-msvc.cmake)
