# What the Windows build adds to the files it ships (included by the
# top-level CMakeLists.txt for WIN32, after every target exists):
#   - a version resource (VERSIONINFO) in addp.dll, addp.exe, Scoutra.exe
#     and Setupra.exe, from version.rc.in;
#   - the manifest of addp.exe (console.manifest; Scoutra.exe and Setupra.exe
#     carry ui/win32/program.manifest);
#   - the licence as LICENSE.txt beside the programs.
# The installer (installer.nsi) takes both from the staged tree.
enable_language(RC)

set(ADDP_PUBLISHER "The Scoutra and Setupra authors")

# addp_windows_version_info(TARGET FILETYPE DESCRIPTION): FILETYPE is
# VFT_APP or VFT_DLL.
function(addp_windows_version_info target filetype description)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(prefix ${target} PREFIX)
  if(NOT prefix)
    set(prefix "")
  endif()
  if(filetype STREQUAL "VFT_DLL")
    set(ADDP_VI_FILENAME "${prefix}${name}.dll")
  else()
    set(ADDP_VI_FILENAME "${name}.exe")
  endif()
  set(ADDP_VI_FILETYPE ${filetype})
  set(ADDP_VI_DESCRIPTION "${description}")
  set(ADDP_VI_INTERNAL "${name}")
  set(rc ${CMAKE_BINARY_DIR}/version-info/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

addp_windows_version_info(addp VFT_DLL "ADDP client library")
addp_windows_version_info(addp_cli VFT_APP "ADDP command-line client")
addp_windows_version_info(Scoutra VFT_APP "Scoutra device finder")
addp_windows_version_info(Setupra VFT_APP "Setupra configuration wizard")

# addp.exe's manifest, as resource 1 of type 24 (RT_MANIFEST), which the
# system reads when it starts the program.
if(TARGET addp_cli)
  set(rc ${CMAKE_BINARY_DIR}/version-info/addp_cli-manifest.rc)
  file(WRITE ${rc} "1 24 \"${CMAKE_CURRENT_LIST_DIR}/console.manifest\"\n")
  target_sources(addp_cli PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/console.manifest)
endif()

# The licence travels with the files (the MIT licence asks for it), with
# Windows line ends so that every editor shows it as written.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION ${CMAKE_INSTALL_BINDIR})

# The readme of the zip and the installed folder (what the programs need
# from Windows Defender Firewall, and the command that gives it), with
# Windows line ends.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION ${CMAKE_INSTALL_BINDIR})
