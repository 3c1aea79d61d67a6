#pragma once
// Table and column names put into SQL text. A name goes into a statement only after
// it matched an allow-list or the schema; it is then quoted with this one function.
#include <string>
#include <string_view>

namespace vlm {

// The name enclosed in double quotes, with every double quote inside doubled.
std::string identificatore_sql(std::string_view nome);

}  // namespace vlm
