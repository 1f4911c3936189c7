# Hardening.cmake - the hardening flags of the Debian packages for a plain
# CMake release build on Linux, so that a user's own build of the programs
# and the library is not weaker than the packaged one.
#
# The packages build with CMAKE_BUILD_TYPE "None" and take their flags from
# dpkg-buildflags (debian/rules: hardening=+all, plus stack-clash and
# control-flow protection). A Release, RelWithDebInfo or MinSizeRel build
# here gets the same:
#
#   -fstack-protector-strong -fstack-clash-protection
#   -fcf-protection (x86: CET, indirect-branch tracking and shadow stack)
#   -D_FORTIFY_SOURCE=2 (unless the flags already set a level)
#   -Wformat -Werror=format-security
#   position-independent executables, -Wl,-z,relro -Wl,-z,now
#
# Each flag is added only when the compiler takes it. Debug builds, the
# sanitizer and fuzzing builds, and the Windows cross-builds (which have
# their own) are left as they are. -DADDP_HARDENING=OFF turns it off.

option(ADDP_HARDENING "Hardening flags of the Debian packages for release builds (Linux)" ON)

include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

function(addp_hardening)
  if(NOT ADDP_HARDENING OR WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  if(NOT ADDP_SANITIZE STREQUAL "" OR ADDP_BUILD_FUZZ)
    return()
  endif()
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
  endif()

  set(flags -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    list(APPEND flags -fcf-protection)
  endif()
  set(added "")
  # -Werror=format-security is taken only together with -Wformat.
  set(CMAKE_REQUIRED_FLAGS -Wformat)
  foreach(flag IN LISTS flags)
    string(MAKE_C_IDENTIFIER "ADDP_HAS${flag}" var)
    check_c_compiler_flag(${flag} ${var}_C)
    check_cxx_compiler_flag(${flag} ${var}_CXX)
    if(${var}_C AND ${var}_CXX)
      add_compile_options(${flag})
      list(APPEND added ${flag})
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)

  # _FORTIFY_SOURCE works only with optimisation, which these build types
  # have; a level the user's flags already set is kept.
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions(_FORTIFY_SOURCE=2)
    list(APPEND added -D_FORTIFY_SOURCE=2)
  endif()

  # CMAKE_POSITION_INDEPENDENT_CODE is on: with PIE supported, executables
  # link with -pie.
  check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES C CXX)
  if(CMAKE_C_LINK_PIE_SUPPORTED AND CMAKE_CXX_LINK_PIE_SUPPORTED)
    list(APPEND added -pie)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  list(APPEND added -Wl,-z,relro -Wl,-z,now)

  list(JOIN added " " added)
  message(STATUS "Hardening (${CMAKE_BUILD_TYPE}): ${added}")
endfunction()

addp_hardening()
