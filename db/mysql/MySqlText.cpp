/*
 * Converts between typed values and the text form of the MySQL query protocol. FindPlaceholders
 * scans the statement once, skipping quoted and commented runs. Its offsets go to BindLiterals,
 * which puts FormatLiteral's text in place of each '?'. In the other direction, AddCell parses
 * each result cell by its column kind and keeps it as text when the parse fails; ParseDateTime and
 * ParseTime handle the date and duration forms.
 */
#include "db/mysql/MySqlText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace db::mysql {

namespace {

// Index just past the quoted run that starts at i (sql[i] is the quote).
std::size_t SkipQuoted(std::string_view sql, std::size_t i, bool backslash_escapes) {
  const char q = sql[i++];
  while (i < sql.size()) {
    const char c = sql[i];
    // A backslash also skips the byte after it, so 'a\'b' stays one run. An unterminated quote
    // runs to the end of the text, so no '?' after it is found.
    if (backslash_escapes && c == '\\') {
      i += 2;
      continue;
    }
    if (c == q) {
      if (i + 1 < sql.size() && sql[i + 1] == q) {
        i += 2;  // a doubled quote stands for itself
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return sql.size();
}

std::size_t SkipToLineEnd(std::string_view sql, std::size_t i) {
  const std::size_t e = sql.find('\n', i);
  // The returned index is just past the newline, or the end of the text when no newline follows.
  return e == std::string_view::npos ? sql.size() : e + 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Decimal digits only: no sign, no blanks.
bool ParseDigits(std::string_view s, int& out) {
  // AllDigits rejects the leading '-' that from_chars would accept for an int.
  if (!AllDigits(s)) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "YYYY-MM-DD[ HH:MM:SS[.ffffff]]"; false for anything else. A zero date
// sets zero.
bool ParseDateTime(std::string_view s, TDateTime& out, bool& zero) {
  zero = false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  // The separators sit at fixed positions. In "2024-03-05 12:30:00.250", '-' is at 4 and 7, ' ' at
  // 10, ':' at 13 and 16, and '.' at 19.
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  if (!ParseDigits(s.substr(0, 4), y) || !ParseDigits(s.substr(5, 2), mo) ||
      !ParseDigits(s.substr(8, 2), d))
    return false;
  if (s.size() > 10) {
    if (s.size() < 19 || s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
    if (!ParseDigits(s.substr(11, 2), h) || !ParseDigits(s.substr(14, 2), mi) ||
        !ParseDigits(s.substr(17, 2), sec))
      return false;
    if (s.size() > 19) {
      if (s[19] != '.') return false;
      std::string_view frac = s.substr(20);
      if (!AllDigits(frac) || frac.size() > 6) return false;
      // Only the first three fraction digits are kept, padded to milliseconds: ".25" becomes 250
      // and ".123456" becomes 123, truncated rather than rounded.
      std::string digits(frac.substr(0, 3));
      while (digits.size() < 3) digits += '0';
      if (!ParseDigits(digits, ms)) return false;
    }
  }
  // An all-zero date is not encoded; zero tells AddCell to add a null.
  if (y == 0 && mo == 0 && d == 0) {
    zero = true;
    return true;
  }
  try {
    out = TDateTime::Encode(y, mo, d, h, mi, sec, ms);
  } catch (const EVariantTypeCastError&) {
    zero = true;  // a partly zero date ("2024-00-00") is no date either
  }
  return true;
}

// "[-]HHH:MM:SS[.ffffff]" (at most six digits of fraction) as a fraction of
// days.
bool ParseTime(std::string_view s, TDateTime& out) {
  bool neg = false;
  if (!s.empty() && s.front() == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  const std::size_t c1 = s.find(':');
  // The hour field may have any number of digits before the first ':', so "838:59:59" gives h=838.
  // After it come exactly two digits of minutes and two of seconds.
  if (c1 == std::string_view::npos || s.size() < c1 + 6 || s[c1 + 3] != ':') return false;
  int h = 0, mi = 0, sec = 0;
  if (!ParseDigits(s.substr(0, c1), h) || !ParseDigits(s.substr(c1 + 1, 2), mi) ||
      !ParseDigits(s.substr(c1 + 4, 2), sec))
    return false;
  double frac = 0;
  if (s.size() > c1 + 6) {
    const std::string_view digits = s.substr(c1 + 7);
    if (s[c1 + 6] != '.' || !AllDigits(digits) || digits.size() > 6) return false;
    // The leading '0' turns ".5" into "0.5", so from_chars reads the fraction as a double.
    std::string f = "0" + std::string(s.substr(c1 + 6));
    auto r = std::from_chars(f.data(), f.data() + f.size(), frac);
    if (r.ec != std::errc() || r.ptr != f.data() + f.size()) return false;
  }
  const double secs = h * 3600.0 + mi * 60.0 + sec + frac;
  // For example, "-01:30:00" is -5400 seconds, which is -0.0625 days.
  out = TDateTime{(neg ? -secs : secs) / 86400.0};
  return true;
}

}  // namespace

std::vector<std::size_t> FindPlaceholders(std::string_view sql) {
  std::vector<std::size_t> out;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(sql, i, true);
    } else if (c == '`') {
      i = SkipQuoted(sql, i, false);
    } else if (c == '#') {
      i = SkipToLineEnd(sql, i);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-' &&
               (i + 2 == sql.size() || IsBlank(sql[i + 2]))) {
      i = SkipToLineEnd(sql, i);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t e = sql.find("*/", i + 2);
      // An unterminated block comment takes the rest of the text.
      i = e == std::string_view::npos ? sql.size() : e + 2;
    } else {
      if (c == '?') out.push_back(i);
      ++i;
    }
  }
  return out;
}

std::string FormatLiteral(const Variant& v, const TEscapeFn& escape) {
  switch (v.Kind()) {
    case VarType::Unassigned:
    case VarType::Null:
      return "NULL";
    case VarType::Boolean:
      return v.AsBoolean() ? "1" : "0";
    case VarType::Int32:
    case VarType::Int64:
      return std::to_string(v.AsInt64());
    case VarType::Double: {
      const double d = v.AsDouble();
      if (!std::isfinite(d))
        throw EDatabaseError("The value " + v.ToString() + " cannot be sent to the server");
      char buf[64];
      // to_chars without a format gives the shortest text that reads back as the same double, so
      // 0.1 is sent as "0.1".
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case VarType::DateTime: {
      int y, mo, d, h, mi, s, ms;
      v.AsDateTime().Decode(y, mo, d, h, mi, s, ms);
      char buf[48];
      // Date values always carry milliseconds, for example '2024-03-05 12:30:00.250'.
      std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d.%03d'", y, mo, d, h, mi, s,
                    ms);
      return buf;
    }
    case VarType::Bytes: {
      const std::string bytes = v.AsBytes();
      // Empty bytes are sent as ''. Other bytes are sent as a hex literal, so the bytes 0x0A 0xFF
      // become X'0AFF'.
      if (bytes.empty()) return "''";
      static const char kHex[] = "0123456789ABCDEF";
      std::string out = "X'";
      out.reserve(bytes.size() * 2 + 3);
      for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += '\'';
      return out;
    }
    case VarType::Text:
      // Text is the only kind that goes through the caller's escape function before it is quoted.
      return "'" + escape(*v.TextPtr()) + "'";
  }
  return "NULL";
}

std::string BindLiterals(std::string_view sql, const std::vector<std::size_t>& placeholders,
                         std::span<const Variant> params, const TEscapeFn& escape) {
  if (params.size() != placeholders.size())
    throw EDatabaseError("The statement has " + std::to_string(placeholders.size()) +
                         " parameters but " + std::to_string(params.size()) + " values were given");
  if (placeholders.empty()) return std::string(sql);
  std::string out;
  out.reserve(sql.size() + 16 * params.size());
  std::size_t from = 0;
  for (std::size_t k = 0; k < placeholders.size(); ++k) {
    // Text from the previous end up to the '?' is copied, then the literal, and from moves past
    // the one-byte '?'. With the values 5 and "x", "a=? and b=?" becomes "a=5 and b='x'".
    out.append(sql.substr(from, placeholders[k] - from));
    out += FormatLiteral(params[k], escape);
    from = placeholders[k] + 1;
  }
  out.append(sql.substr(from));
  return out;
}

void AddCell(TRowSet& rows, VarType kind, std::string_view text) {
  switch (kind) {
    case VarType::Int32:
    case VarType::Int64: {
      std::int64_t i = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), i);
      // The whole cell must parse; text left over after the number sends the cell to the text
      // fallback.
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
        // An Int32 column whose value falls outside the Int32 range is added as Int64 rather than
        // rejected.
        if (kind == VarType::Int32 && i >= INT32_MIN && i <= INT32_MAX)
          rows.AddInt32(static_cast<std::int32_t>(i));
        else
          rows.AddInt64(i);
        return;
      }
      break;  // an unsigned value past the signed range stays text
    }
    case VarType::Double: {
      double d = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), d);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
        rows.AddDouble(d);
        return;
      }
      break;
    }
    case VarType::DateTime: {
      TDateTime dt;
      bool zero = false;
      // The date forms are tried before durations. A zero or partly zero date becomes null instead
      // of a DateTime.
      if (ParseDateTime(text, dt, zero) || ParseTime(text, dt)) {
        if (zero)
          rows.AddNull();
        else
          rows.AddDateTime(dt);
        return;
      }
      break;
    }
    case VarType::Bytes:
      rows.AddBytes(text);
      return;
    default:
      break;
  }
  rows.AddText(text);
}

}  // namespace db::mysql
