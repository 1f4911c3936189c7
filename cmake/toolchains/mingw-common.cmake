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

# Hardening: the stack protector and the checked string and memory
# functions (_FORTIFY_SOURCE), both from the compiler's static support
# library libssp, which -static links in; ASLR (with high-entropy addresses
# on x86-64) and DEP are the linker's defaults. The shipped files are
# stripped after installing, their symbols kept in separate files
# (scripts/build-windows).
#
# Reproducible files: the folders of the sources and of the build tree are
# written into the objects (file names in symbols and messages) as "src"
# and "build", so where a tree lies does not change what it makes.
set(ADDP_MINGW_FLAGS "-fstack-protector-strong -D_FORTIFY_SOURCE=2")
if(CMAKE_SOURCE_DIR AND CMAKE_BINARY_DIR)
  string(APPEND ADDP_MINGW_FLAGS " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=src -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()
set(CMAKE_C_FLAGS_INIT "${ADDP_MINGW_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ADDP_MINGW_FLAGS}")

# The linker writes SOURCE_DATE_EPOCH, when set, as the time of the header
# and of the export table (scripts/build-windows sets it).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
