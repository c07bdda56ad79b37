// MySqlText: the text side of the MySQL-protocol binding.
//
// The search daemon behind a ctSphinx connection understands only the plain
// query command, not server-side prepared statements, so parameters are put
// into the statement text as literals, and every result cell arrives as
// text that is turned back into a typed value here.
//
// - FindPlaceholders: offsets of the '?' placeholders, skipping string
//   literals ('...', "..." with backslash and doubled-quote escapes), quoted
//   names (`...`) and comments (-- , #, /* */).
// - FormatLiteral: one value as a literal of the statement; text and bytes
//   go through the escape function the caller passes (the connection's own,
//   which knows the session's escaping rules).
// - AddCell: a text cell of a result column, appended to a row set with the
//   column's kind (integers, doubles, dates, text or bytes).
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/Driver.h"

namespace db::mysql {

std::vector<std::size_t> FindPlaceholders(std::string_view sql);

// Escapes the bytes of a text for use between single quotes.
using TEscapeFn = std::function<std::string(std::string_view)>;

// Raises EDatabaseError for a value that has no literal (a double that is
// not finite).
std::string FormatLiteral(const Variant& v, const TEscapeFn& escape);

// The statement text with each placeholder replaced by its value's literal.
// Raises EDatabaseError when the number of values differs from the number
// of placeholders.
std::string BindLiterals(std::string_view sql, const std::vector<std::size_t>& placeholders,
                         std::span<const Variant> params, const TEscapeFn& escape);

// Appends one cell: kind is the column's kind (TColumnDesc::Kind); a text
// that does not read as that kind is kept as text, a zero date reads as null.
void AddCell(TRowSet& rows, VarType kind, std::string_view text);

}  // namespace db::mysql
