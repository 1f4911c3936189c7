# make_resources.cmake - turns a program's resource scripts (resources/<program>/*.rc,
# the same ones the Qt backend reads) into one script for windres, run by
# ui_add_program_resources at build time:
#   - the platform's headers for the style names, UTF-8 texts (code page 65001);
#   - LANGUAGE n (a language identifier) as LANGUAGE primary, sub;
#   - ICON "x.png" as an .ico of the usual sizes, BITMAP "x.png" as a .bmp of
#     the picture's colours: 16 or fewer colours 4 bits per pixel, else 8;
#   - for a picture drawn twice as large as well (x@2x.png beside x.png): the
#     icon's sizes made from the large drawing, and each bitmap again at 125,
#     150, 175 and 200 % (named BMP<id>_<percent>, made from the large
#     drawing), which LoadBitmap takes on screens of more dots per inch;
#   - the manifest that asks for version 6 of the common controls and
#     per-monitor DPI awareness.
# Variables: SCRIPT_DIR, OUT_RC, OUT_DIR, MANIFEST, CONVERT.
file(GLOB scripts "${SCRIPT_DIR}/*.rc")
list(SORT scripts)
file(MAKE_DIRECTORY "${OUT_DIR}")
set(out "#include <windows.h>\n#include <commctrl.h>\n#pragma code_page(65001)\n\n")
string(APPEND out "LANGUAGE 0, 0\n1 24 \"${MANIFEST}\"\n\n")
set(ui_scales 125 150 175 200)

# convert(target format input arg...): ImageMagick's convert of input into
# target in that format, unless target is newer than input (a picture that
# several languages' blocks name is converted once).
function(convert target format input)
  if(EXISTS "${target}" AND "${target}" IS_NEWER_THAN "${input}"
     AND "${target}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    return()
  endif()
  execute_process(COMMAND "${CONVERT}" "${input}" ${ARGN} "${format}:${target}.tmp"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot convert ${input}: ${err}")
  endif()
  file(RENAME "${target}.tmp" "${target}")
endfunction()

function(convert_picture kind name result)
  get_filename_component(stem "${name}" NAME_WE)
  set(source "${SCRIPT_DIR}/${name}")
  set(large "${SCRIPT_DIR}/${stem}@2x.png")
  set(variants "")
  if(kind STREQUAL "ICON")
    set(target "${OUT_DIR}/${stem}.ico")
    if(EXISTS "${large}")
      set(source "${large}")
    endif()
    convert("${target}" ICO "${source}" -background none -define icon:auto-resize=64,48,32,24,16)
  else()
    set(target "${OUT_DIR}/${stem}.bmp")
    execute_process(COMMAND "${CONVERT}" "${source}" -format "%k %w %h" info:
      OUTPUT_VARIABLE info OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(info)
    list(GET info 0 colours)
    list(GET info 1 w)
    list(GET info 2 h)
    if(colours LESS_EQUAL 16)
      set(depth -colors 16 -depth 4)
    else()
      set(depth -colors 256 -depth 8)
    endif()
    convert("${target}" BMP3 "${source}" -alpha off -type Palette ${depth} -compress none)
    if(EXISTS "${large}")
      foreach(scale ${ui_scales})
        math(EXPR sw "(${w} * ${scale} + 50) / 100")
        math(EXPR sh "(${h} * ${scale} + 50) / 100")
        set(variant "${OUT_DIR}/${stem}-${scale}.bmp")
        convert("${variant}" BMP3 "${large}" -filter Lanczos -resize "${sw}x${sh}!" -alpha off
          -type Palette ${depth} -compress none)
        list(APPEND variants "${scale}=${variant}")
      endforeach()
    endif()
  endif()
  set(${result} "${target}" PARENT_SCOPE)
  set(${result}_variants "${variants}" PARENT_SCOPE)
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
      string(STRIP "${head}" id)
      foreach(variant IN LISTS target_variants)
        string(REPLACE "=" ";" pair "${variant}")
        list(GET pair 0 scale)
        list(GET pair 1 file)
        string(APPEND line "\nBMP${id}_${scale} BITMAP \"${file}\"")
      endforeach()
    endif()
    string(APPEND out "${line}\n")
  endforeach()
endforeach()
file(WRITE "${OUT_RC}.tmp" "${out}")
file(COPY_FILE "${OUT_RC}.tmp" "${OUT_RC}" ONLY_IF_DIFFERENT)
