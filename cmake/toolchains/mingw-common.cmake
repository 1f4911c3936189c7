# Cross-building for Windows with Debian's mingw-w64.
#
# The posix thread variant of the compilers is used, so that the C++
# library's threads and mutexes work in the tests and tools; the ADDP library
# itself uses the Win32 primitives. Everything is linked statically, so the
# results need no DLL of the compiler's run time.
#
# Included by mingw-<arch>.cmake once it has set CMAKE_SYSTEM_PROCESSOR and
# ADDP_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ADDP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ADDP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ADDP_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ADDP_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ADDP_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(ADDP_MINGW_DLLTOOL ${ADDP_MINGW_TRIPLE}-dlltool)
set(ADDP_MINGW_OBJDUMP ${ADDP_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ADDP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
