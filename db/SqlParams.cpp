/*
 * Rewrites a statement with named parameters into positional form in a single left-to-right pass.
 * Each loop step copies one token to r.Text through copy_to, which also advances i. Quoted text,
 * q'..' literals, comments and "::" are copied whole so their colons are never read as parameters.
 * Each ":name" becomes '?', and its name and the offset of the '?' are recorded in parallel
 * vectors.
 */
#include "db/SqlParams.h"

namespace db {
namespace {

bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Any byte at or above 0x80 counts as a name character, so multi-byte UTF-8 letters can appear
  // in parameter names.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || u >= 0x80;
}

char ClosingOf(char open) {
  // Bracket delimiters close with their partner, q'[..]' or q'<..>'; any other delimiter closes
  // with itself, q'!..!'.
  switch (open) {
    case '(':
      return ')';
    case '{':
      return '}';
    case '[':
      return ']';
    case '<':
      return '>';
    default:
      return open;
  }
}

}  // namespace

TParsedSql ParseSqlParams(std::string_view sql) {
  TParsedSql r;
  r.Text.reserve(sql.size());
  const size_t n = sql.size();
  size_t i = 0;
  auto copy_to = [&](size_t end) {
    r.Text.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A literal or a quoted identifier; a doubled quote stays inside.
      size_t j = i + 1;
      // An unterminated literal runs to the end of the statement and is copied as is.
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      if (j > n) j = n;
      copy_to(j);
    } else if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' &&
               (i == 0 || !IsNameChar(sql[i - 1]))) {
      // q'<...>' literal: ends at the closing delimiter followed by a quote.
      const char close = ClosingOf(sql[i + 2]);
      // Example q'[it's]': close is ']', and the scan stops at the "]'" pair, so the inner quote
      // does not end the literal. Without that pair, copying runs to the end.
      size_t j = i + 3;
      while (j + 1 < n && !(sql[j] == close && sql[j + 1] == '\'')) ++j;
      copy_to(j + 1 < n ? j + 2 : n);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      size_t j = sql.find('\n', i);
      copy_to(j == std::string_view::npos ? n : j);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      copy_to(j == std::string_view::npos ? n : j + 2);
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // Both colons are copied together, so in "x::int" the second colon cannot start a parameter.
      copy_to(i + 2);
    } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && IsNameChar(sql[j])) ++j;
      r.Names.emplace_back(sql.substr(i + 1, j - i - 1));
      // The offset is taken before '?' is appended, so it indexes that '?' in Text.
      r.Offsets.push_back(r.Text.size());
      r.Text.push_back('?');
      i = j;
    } else {
      // Plain text up to the next character that may start something.
      size_t j = i + 1;
      // The run also stops at 'q', '-' and '/', which may start nothing; the next step then copies
      // them as plain text, so the output is unchanged.
      while (j < n) {
        const char d = sql[j];
        if (d == '\'' || d == '"' || d == '-' || d == '/' || d == ':' || d == 'q' || d == 'Q')
          break;
        ++j;
      }
      copy_to(j);
    }
  }
  return r;
}

}  // namespace db
