/*
 * Implements TDateTime as a double: the whole part counts days from the epoch in kEpochShift, and
 * the fraction is the time of day. Variant converts between its kinds. Each As* method switches on
 * Kind(), returns for the kinds it supports and otherwise falls through to CastError, which throws
 * EVariantTypeCastError naming both types. Conversions from text go through ParseInt, ParseDouble
 * or TDateTime::TryParse, and each of these must consume the whole trimmed text.
 */
#include "db/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Days from 0001-01-01 (proleptic Gregorian) to the given date, 0-based.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Howard Hinnant's algorithm, shifted to the 1899-12-30 epoch below.
  y -= m <= 2;
  // era is the 400-year Gregorian cycle index; the subtraction makes division round down for
  // negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The result is relative to 1970-01-01; Encode only uses its difference from kEpochShift.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // The inverse of DaysFromCivil; Decode passes a 1970-based count by adding kEpochShift.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

const std::int64_t kEpochShift = DaysFromCivil(1899, 12, 30);  // 1970-based day of the epoch

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Encode checks month before calling, through the short-circuit ||, so m is always 1..12 here.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ParseInt(std::string_view s, std::int64_t& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // from_chars rejects a leading '+', so it is stripped here. " +42 " parses to 42, while "4x" and
  // out-of-range text fail.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // from_chars reads '.' as the decimal point regardless of locale.
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string FormatDouble(double v) {
  char buf[64];
  // Up to 15 significant digits: 0.1 prints as "0.1".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Reads exactly n digits at s[pos].
bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  // The bounds check makes short input fail instead of reading past the end.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second,
                            int msec) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EVariantTypeCastError("Invalid argument to date encode");
  const double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpochShift);
  // Example: 06:00 gives 21600000 / 86400000 = 0.25.
  const double frac = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
  // Before the epoch the fraction still counts forward from midnight, as the
  // classic date-time encoding does: -1.25 is 1899-12-29 06:00.
  return TDateTime{days >= 0 ? days + frac : days - frac};
}

void TDateTime::Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                       int& msec) const {
  // trunc goes toward zero and the fraction is taken as positive, mirroring Encode: -1.25 gives
  // days -1 and 6 hours.
  double whole = std::trunc(Value);
  double frac = std::fabs(Value - whole);
  std::int64_t ms = std::llround(frac * 86400000.0);
  std::int64_t days = static_cast<std::int64_t>(whole);
  // Rounding can reach a whole day; for example, a fraction just under 1 rounds to 86400000 ms and
  // carries to the next day.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += 1;  // the next midnight, for dates before the epoch too
  }
  CivilFromDays(days + kEpochShift, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

std::string TDateTime::ToString() const {
  int y, mo, d, h, mi, s, ms;
  Decode(y, mo, d, h, mi, s, ms);
  char buf[48];
  // Parts that are zero are omitted: midnight prints the date only, and whole seconds drop the
  // milliseconds.
  if (h == 0 && mi == 0 && s == 0 && ms == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  else if (ms == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

bool TDateTime::TryParse(std::string_view t, TDateTime& out) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  std::size_t p = 0;
  // The accepted forms are "YYYY-MM-DD" or "DD.MM.YYYY", optionally followed by ' ' or 'T', then
  // HH:MM, optional :SS and an optional fraction.
  if (Digits(t, 0, 4, y) && t.size() >= 10 && t[4] == '-' && Digits(t, 5, 2, mo) && t[7] == '-' &&
      Digits(t, 8, 2, d)) {
    p = 10;
  } else if (Digits(t, 0, 2, d) && t.size() >= 10 && t[2] == '.' && Digits(t, 3, 2, mo) &&
             t[5] == '.' && Digits(t, 6, 4, y)) {
    p = 10;
  } else {
    return false;
  }
  if (p < t.size()) {
    if (t[p] != ' ' && t[p] != 'T') return false;
    ++p;
    // The p + 2 check keeps t[p + 2] in range.
    if (!Digits(t, p, 2, h) || p + 2 >= t.size() || t[p + 2] != ':' || !Digits(t, p + 3, 2, mi))
      return false;
    p += 5;
    if (p < t.size()) {
      if (t[p] != ':' || !Digits(t, p + 1, 2, s)) return false;
      p += 3;
      if (p < t.size()) {
        if (t[p] != '.') return false;
        ++p;
        std::size_t n = 0;
        int frac = 0, scale = 1;
        while (p + n < t.size() && n < 9) {
          char c = t[p + n];
          if (c < '0' || c > '9') return false;
          if (n < 3) {
            frac = frac * 10 + (c - '0');
            scale *= 10;
          }
          ++n;
        }
        // At least one digit is required, and the fraction must end the text; more than nine
        // digits leaves text unread and fails.
        if (n == 0 || p + n != t.size()) return false;
        // Only the first three fraction digits count: ".5" gives 5 * (1000 / 10) = 500 ms and
        // ".123456" gives 123.
        ms = frac * (1000 / scale);
      }
    }
  }
  try {
    // Well-formed but impossible values, such as day 30 of February, make Encode throw and
    // TryParse answer false.
    out = Encode(y, mo, d, h, mi, s, ms);
  } catch (const EVariantTypeCastError&) {
    return false;
  }
  return true;
}

const char* VarTypeName(VarType t) {
  switch (t) {
    case VarType::Unassigned:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Int32:
      return "Integer";
    case VarType::Int64:
      return "Int64";
    case VarType::Double:
      return "Double";
    case VarType::Text:
      return "UnicodeString";
    case VarType::DateTime:
      return "Date";
    case VarType::Bytes:
      return "Array Byte";
  }
  return "Unknown";
}

// CastError always throws, so each As* method that reaches it never returns a value.
void Variant::CastError(VarType to) const {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") +
                              VarTypeName(Kind()) + ") into type (" + VarTypeName(to) + ")");
}

bool Variant::AsBoolean() const {
  switch (Kind()) {
    case VarType::Unassigned:
      return false;
    case VarType::Boolean:
      return std::get<bool>(v_);
    case VarType::Int32:
      return std::get<std::int32_t>(v_) != 0;
    case VarType::Int64:
      return std::get<std::int64_t>(v_) != 0;
    case VarType::Double:
      return std::get<double>(v_) != 0;
    case VarType::Text: {
      const std::string& s = std::get<std::string>(v_);
      // Only these three spellings per value are recognised; other text must be an integer, and
      // any nonzero integer is true.
      if (s == "True" || s == "true" || s == "TRUE") return true;
      if (s == "False" || s == "false" || s == "FALSE") return false;
      std::int64_t i;
      if (ParseInt(s, i)) return i != 0;
      break;
    }
    default:
      break;
  }
  CastError(VarType::Boolean);
}

std::int64_t Variant::AsInt64() const {
  switch (Kind()) {
    case VarType::Unassigned:
      return 0;
    case VarType::Boolean:
      return std::get<bool>(v_) ? 1 : 0;
    case VarType::Int32:
      return std::get<std::int32_t>(v_);
    case VarType::Int64:
      return std::get<std::int64_t>(v_);
    case VarType::Double: {
      // nearbyint follows the current rounding mode, which by default gives 2.5 → 2. The bounds
      // keep the cast within int64, excluding 2^63.
      double d = std::nearbyint(std::get<double>(v_));
      if (d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return static_cast<std::int64_t>(d);
      break;
    }
    case VarType::DateTime:
      // The day count is truncated toward zero, so the time of day is lost.
      return static_cast<std::int64_t>(std::get<TDateTime>(v_).Value);
    case VarType::Text: {
      std::int64_t i;
      if (ParseInt(std::get<std::string>(v_), i)) return i;
      break;
    }
    default:
      break;
  }
  CastError(VarType::Int64);
}

std::int32_t Variant::AsInt32() const {
  if (Kind() == VarType::Int32) return std::get<std::int32_t>(v_);
  std::int64_t v;
  try {
    // AsInt64 failures are reported as Int32 cast errors, and values outside the int32 range fail
    // the same way.
    v = AsInt64();
  } catch (const EVariantTypeCastError&) {
    CastError(VarType::Int32);
  }
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    CastError(VarType::Int32);
  return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
  switch (Kind()) {
    case VarType::Unassigned:
      return 0;
    case VarType::Boolean:
      return std::get<bool>(v_) ? 1 : 0;
    case VarType::Int32:
      return std::get<std::int32_t>(v_);
    case VarType::Int64:
      return static_cast<double>(std::get<std::int64_t>(v_));
    case VarType::Double:
      return std::get<double>(v_);
    case VarType::DateTime:
      return std::get<TDateTime>(v_).Value;
    case VarType::Text: {
      double d;
      if (ParseDouble(std::get<std::string>(v_), d)) return d;
      break;
    }
    default:
      break;
  }
  CastError(VarType::Double);
}

std::string Variant::AsString() const {
  // Only Null is rejected; Unassigned becomes "".
  if (Kind() == VarType::Null) CastError(VarType::Text);
  return ToString();
}

TDateTime Variant::AsDateTime() const {
  switch (Kind()) {
    case VarType::Unassigned:
      return TDateTime{};
    case VarType::DateTime:
      return std::get<TDateTime>(v_);
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
      // Numbers are taken as day counts.
      return TDateTime{AsDouble()};
    case VarType::Text: {
      TDateTime dt;
      if (TDateTime::TryParse(std::get<std::string>(v_), dt)) return dt;
      break;
    }
    default:
      break;
  }
  CastError(VarType::DateTime);
}

std::string Variant::AsBytes() const {
  switch (Kind()) {
    case VarType::Unassigned:
      return {};
    case VarType::Text:
      return std::get<std::string>(v_);
    case VarType::Bytes:
      return std::get<BytesBox>(v_).data;
    default:
      break;
  }
  CastError(VarType::Bytes);
}

std::string Variant::ToString() const {
  switch (Kind()) {
    case VarType::Unassigned:
    case VarType::Null:
      return {};
    case VarType::Boolean:
      // "True" and "False" are spellings that AsBoolean reads back.
      return std::get<bool>(v_) ? "True" : "False";
    case VarType::Int32:
      return std::to_string(std::get<std::int32_t>(v_));
    case VarType::Int64:
      return std::to_string(std::get<std::int64_t>(v_));
    case VarType::Double:
      return FormatDouble(std::get<double>(v_));
    case VarType::Text:
      return std::get<std::string>(v_);
    case VarType::DateTime:
      return std::get<TDateTime>(v_).ToString();
    case VarType::Bytes:
      return std::get<BytesBox>(v_).data;
  }
  return {};
}

const std::string* Variant::TextPtr() const {
  // Bytes values expose their buffer too; every other kind gives nullptr.
  if (auto* s = std::get_if<std::string>(&v_)) return s;
  if (auto* b = std::get_if<BytesBox>(&v_)) return &b->data;
  return nullptr;
}

std::int64_t VarToWholeNumber(const Variant& v) {
  // Integer kinds convert directly. Every other kind is parsed from its text, and any failure
  // gives 0, so a Double 2.5 answers 0 and Null answers 0.
  switch (v.Kind()) {
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
      return v.AsInt64();
    default: {
      std::int64_t n = 0;
      return ParseInt(v.ToString(), n) ? n : 0;
    }
  }
}

std::string DebugString(const Variant& v) {
  switch (v.Kind()) {
    case VarType::Unassigned:
      return "Unassigned";
    case VarType::Null:
      return "Null";
    case VarType::Text:
      return "Text(\"" + v.ToString() + "\")";
    case VarType::Bytes:
      // Bytes shows only its length; TextPtr is non-null for that kind.
      return "Bytes(" + std::to_string(v.TextPtr()->size()) + " bytes)";
    default:
      return std::string(VarTypeName(v.Kind())) + "(" + v.ToString() + ")";
  }
}
