# Turns every IN_DIR/*.sql file into a raw string constant in one header OUT.
# The constant is named vlm::sql::<file name without extension>.
file(GLOB files ${IN_DIR}/*.sql)
list(SORT files)
set(text "// Generated at build time from the SQL files of libs/db/sql. Do not edit.\n#pragma once\n#include <string_view>\nnamespace vlm::sql {\n")
foreach(f ${files})
  get_filename_component(n ${f} NAME_WE)
  file(READ ${f} body)
  string(APPEND text "inline constexpr std::string_view ${n} = R\"VLMSQL(${body})VLMSQL\";\n")
endforeach()
string(APPEND text "}\n")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
