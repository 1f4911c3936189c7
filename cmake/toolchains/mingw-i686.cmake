# Cross-building for Windows (i686) with Debian's mingw-w64; what both
# architectures share is in mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ADDP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
