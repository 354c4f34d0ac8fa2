# Cross-compiling for x86-64 Windows with Debian's mingw-w64 toolchain. The -posix flavour, since tavo needs
# std::mutex, which the -win32 flavour's runtime lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUARN_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARN_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARN_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARN_MINGW_HOST}-windres)
# The toolchain's own root, and the prefixes that the command line names (the cross-built dependencies).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUARN_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
