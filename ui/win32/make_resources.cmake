# make_resources.cmake - turns a program's resource scripts (resources/<program>/*.rc,
# the same ones the Qt backend reads) into one script for windres, run by
# ui_add_program_resources at build time:
#   - the platform's headers for the style names, UTF-8 texts (code page 65001);
#   - LANGUAGE n (a language identifier) as LANGUAGE primary, sub;
#   - ICON "x.png" as an .ico of the usual sizes, BITMAP "x.png" as a .bmp of
#     the picture's colours: 16 or fewer colours 4 bits per pixel, else 8;
#   - the manifest that asks for version 6 of the common controls.
# Variables: SCRIPT_DIR, OUT_RC, OUT_DIR, MANIFEST, CONVERT.
file(GLOB scripts "${SCRIPT_DIR}/*.rc")
list(SORT scripts)
file(MAKE_DIRECTORY "${OUT_DIR}")
set(out "#include <windows.h>\n#include <commctrl.h>\n#pragma code_page(65001)\n\n")
string(APPEND out "LANGUAGE 0, 0\n1 24 \"${MANIFEST}\"\n\n")
set(done_pictures "")

function(convert_picture kind name result)
  get_filename_component(stem "${name}" NAME_WE)
  set(source "${SCRIPT_DIR}/${name}")
  if(kind STREQUAL "ICON")
    set(target "${OUT_DIR}/${stem}.ico")
    execute_process(COMMAND "${CONVERT}" "${source}" -background none
        -define icon:auto-resize=64,48,32,24,16 "${target}"
      RESULT_VARIABLE rc ERROR_VARIABLE err)
  else()
    set(target "${OUT_DIR}/${stem}.bmp")
    execute_process(COMMAND "${CONVERT}" "${source}" -format "%k" info:
      OUTPUT_VARIABLE colours OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(colours LESS_EQUAL 16)
      set(depth -colors 16 -depth 4)
    else()
      set(depth -colors 256 -depth 8)
    endif()
    execute_process(COMMAND "${CONVERT}" "${source}" -alpha off -type Palette ${depth} -compress none "BMP3:${target}"
      RESULT_VARIABLE rc ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot convert ${source}: ${err}")
  endif()
  set(${result} "${target}" PARENT_SCOPE)
endfunction()

foreach(script ${scripts})
  file(STRINGS "${script}" lines ENCODING UTF-8)
  get_filename_component(base "${script}" NAME)
  string(APPEND out "// ---- ${base}\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*LANGUAGE[ \t]+(0x[0-9A-Fa-f]+|[0-9]+)[ \t]*$")
      math(EXPR primary "${CMAKE_MATCH_1} & 0x3FF" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR sub "${CMAKE_MATCH_1} >> 10" OUTPUT_FORMAT HEXADECIMAL)
      set(line "LANGUAGE ${primary}, ${sub}")
    elseif(line MATCHES "^([ \t]*[0-9]+[ \t]+)(ICON|BITMAP)([ \t]+)\"([^\"]+)\"(.*)$")
      set(head "${CMAKE_MATCH_1}")
      set(kind "${CMAKE_MATCH_2}")
      set(gap "${CMAKE_MATCH_3}")
      set(name "${CMAKE_MATCH_4}")
      set(tail "${CMAKE_MATCH_5}")
      convert_picture(${kind} "${name}" target)
      set(line "${head}${kind}${gap}\"${target}\"${tail}")
    endif()
    string(APPEND out "${line}\n")
  endforeach()
endforeach()
file(WRITE "${OUT_RC}.tmp" "${out}")
file(COPY_FILE "${OUT_RC}.tmp" "${OUT_RC}" ONLY_IF_DIFFERENT)
