# What both clang-msvc-<arch>.cmake toolchains share: clang in its MSVC mode,
# linked by lld-link, with no Microsoft runtime or SDK; the sample then brings
# its own entry point (UVCLQ73_SAMPLE_NO_CRT).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${UVCLQ73_SAMPLE_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${UVCLQ73_SAMPLE_TARGET})
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
set(UVCLQ73_SAMPLE_NO_CRT ON)

# No runtime to link a check program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-ffreestanding -fno-stack-protector")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-link")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")

# Nothing of the build machine is a Windows library or header.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
