# Cross-building a 32-bit host with mingw-w64 (here Debian's
# i686-w64-mingw32-gcc): the compilers and nothing else, as a user's own
# toolchain file has them. uvclq73_deploy() puts the compiler's runtime DLLs
# a program needs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
