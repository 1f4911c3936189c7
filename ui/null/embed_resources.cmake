# cmake -DDIR=<folder> -DPROGRAM=<name> -DOUT=<file.cpp> -P embed_resources.cmake
#
# Writes a C++ file that holds every file of DIR (names relative to it) and
# registers them with the null backend before main, as the program's
# resources (ui_null.h).
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
list(SORT files)
set(body "// Made by ui/null/embed_resources.cmake from ${DIR}.\n#include \"ui_null.h\"\n\nnamespace {\n\n")
set(table "")
set(n 0)
foreach(f IN LISTS files)
  file(READ "${DIR}/${f}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  endif()
  string(APPEND body "const unsigned char file${n}[] = {${bytes}};\n")
  string(APPEND table "    {\"${f}\", file${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
if(n EQUAL 0)
  message(FATAL_ERROR "embed_resources: no files in ${DIR}")
endif()
string(APPEND body "\nconst ui::null::EmbeddedFile files[] = {\n${table}};\n\n")
string(APPEND body "[[maybe_unused]] const bool registered = ui::null::RegisterProgramFiles(\"${PROGRAM}\", files, ${n});\n\n}  // namespace\n")
file(WRITE "${OUT}" "${body}")
