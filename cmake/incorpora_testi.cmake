# Turns every IN_DIR/*.EXT file into a raw string constant in one header OUT, byte for
# byte (a final line feed included). The constant is named NAMESPACE::<file name
# without extension>, which must be a C++ identifier. ORIGINE names the source folder
# in the header's opening comment.
file(GLOB files ${IN_DIR}/*.${EXT})
list(SORT files)
set(delimitatore "VLMTXT")
set(text "// Generated at build time from the files of ${ORIGINE}. Do not edit.\n#pragma once\n#include <string_view>\nnamespace ${NAMESPACE} {\n")
foreach(f ${files})
  get_filename_component(n ${f} NAME_WE)
  if(NOT n MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${f}: the file name is not a C++ identifier")
  endif()
  file(READ ${f} body)
  string(FIND "${body}" ")${delimitatore}\"" chiusura)
  if(NOT chiusura EQUAL -1)
    message(FATAL_ERROR "${f}: the text holds the end of the raw string )${delimitatore}\"")
  endif()
  string(APPEND text "inline constexpr std::string_view ${n} = R\"${delimitatore}(${body})${delimitatore}\";\n")
endforeach()
string(APPEND text "}\n")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
