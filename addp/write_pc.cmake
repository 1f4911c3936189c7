# Writes addp.pc for the prefix being installed to (run by cmake --install;
# the caller sets ADDP_PC_LIBDIR, ADDP_PC_INCLUDEDIR, ADDP_PC_VERSION,
# ADDP_PC_TEMPLATE and ADDP_PC_OUTPUT). Directories under the prefix are
# written relative to ${prefix}, as pkg-config files usually are.
set(ADDP_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${ADDP_PC_${dir}}")
    set(ADDP_PC_${dir} "\${prefix}/${ADDP_PC_${dir}}")
  endif()
endforeach()
configure_file("${ADDP_PC_TEMPLATE}" "${ADDP_PC_OUTPUT}" @ONLY)
