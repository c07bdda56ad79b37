// SqlParams: named statement parameters turned into positional ones.
//
// ":name" (letters, digits, '_' and '$', starting right after the colon) is
// a parameter; it becomes '?' in the positional text. String literals
// ('...' with '' inside), quoted identifiers ("..."), line comments (-- to
// the end of the line) and block comments (/* ... */) are copied unchanged
// and never searched. "::" and a colon followed by anything else stay as
// they are. A name used twice yields two parameters of that name, each
// bound on its own.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct TParsedSql {
  std::string Text;                  // the statement with '?' for each parameter
  std::vector<std::string> Names;    // one per '?', in order, as written
  std::vector<std::size_t> Offsets;  // offset of each '?' in Text
};

TParsedSql ParseSqlParams(std::string_view sql);

}  // namespace db
