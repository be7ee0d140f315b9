# The Cairo typeface of the page, made at build time from the npm package
# @fontsource-variable/cairo (installed by scripts/setup). The package ships
# WOFF2 files split by script; the page wants TrueType (its @font-face says
# "truetype-variations"), so each subset is decompressed with Debian's
# woff2_decompress:
#   fonts/Cairo.ttf        the Arabic subset, the page's main face
#   fonts/Cairo-Latin.ttf  the Latin subset (Western digits, Latin letters and
#                          punctuation), which the Arabic subset lacks
# Both keep the variable weight axis (200 to 1000). They are build output,
# never committed.
#
# Included by the top CMakeLists.txt, sharing its scope: it appends to
# SIJILON_GENERATED_ASSETS (pairs of served path and file) and to
# SIJILON_GENERATED_TARGETS.

set(_cairo_dir ${CMAKE_SOURCE_DIR}/node_modules/@fontsource-variable/cairo/files)
set(_cairo_faces
    "Cairo" "cairo-arabic-wght-normal.woff2"
    "Cairo-Latin" "cairo-latin-wght-normal.woff2")

find_program(SIJILON_WOFF2_DECOMPRESS woff2_decompress)
if(NOT SIJILON_WOFF2_DECOMPRESS)
    message(FATAL_ERROR "woff2_decompress was not found (Debian package woff2): run scripts/setup")
endif()

set(_fonts_work ${CMAKE_BINARY_DIR}/gen/fonts-work)
set(_fonts_out ${CMAKE_BINARY_DIR}/gen/www/fonts)
set(_fonts_outputs "")

list(LENGTH _cairo_faces _n)
set(_i 0)
while(_i LESS _n)
    list(GET _cairo_faces ${_i} _name)
    math(EXPR _j "${_i} + 1")
    list(GET _cairo_faces ${_j} _src_name)
    set(_src ${_cairo_dir}/${_src_name})
    if(NOT EXISTS ${_src})
        message(FATAL_ERROR "The Cairo typeface is missing (${_src}): node_modules is not installed, run scripts/setup")
    endif()
    # woff2_decompress writes its output beside its input, with the extension
    # changed, so it works on a copy in a folder of its own.
    set(_out ${_fonts_out}/${_name}.ttf)
    add_custom_command(
        OUTPUT ${_out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_fonts_work} ${_fonts_out}
        COMMAND ${CMAKE_COMMAND} -E copy ${_src} ${_fonts_work}/${_name}.woff2
        COMMAND ${SIJILON_WOFF2_DECOMPRESS} ${_fonts_work}/${_name}.woff2
        COMMAND ${CMAKE_COMMAND} -E copy ${_fonts_work}/${_name}.ttf ${_out}
        DEPENDS ${_src}
        COMMENT "Decompressing the ${_name} typeface"
        VERBATIM)
    list(APPEND _fonts_outputs ${_out})
    list(APPEND SIJILON_GENERATED_ASSETS "fonts/${_name}.ttf" "${_out}")
    math(EXPR _i "${_i} + 2")
endwhile()

add_custom_target(sijilon_fonts DEPENDS ${_fonts_outputs})
list(APPEND SIJILON_GENERATED_TARGETS sijilon_fonts)
