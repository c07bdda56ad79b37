// The text side of the MySQL-protocol binding: any statement text, any
// values, any result cell text.
// - Placeholders found are '?' characters, in order; binding literals into
//   the statement (text escaped by the client library's own function) never
//   makes a new placeholder appear, so no value changes how the rest of the
//   statement reads.
// - A result cell of a numeric or date column is taken as that kind only for
//   text of that kind's form; a date-time literal the binding writes reads
//   back as the same moment, to the millisecond.
#include <fuzzer/FuzzedDataProvider.h>
#include <mysql.h>

#include <regex>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "db/mysql/MySqlText.h"

namespace {

// The client library's escaping on a handle that never connects (its
// character set is the library's default).
std::string Escape(std::string_view s) {
  static MYSQL* const handle = mysql_init(nullptr);
  std::string out(s.size() * 2 + 1, '\0');
  const unsigned long n =
      mysql_real_escape_string(handle, out.data(), s.data(), static_cast<unsigned long>(s.size()));
  out.resize(n);
  return out;
}

Variant SomeValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return Variant::Null();
    case 1:
      return Variant(in.ConsumeBool());
    case 2:
      return Variant::FromInt64(in.ConsumeIntegral<std::int64_t>());
    case 3:
      return Variant(in.ConsumeFloatingPoint<double>());
    case 4:
      return Variant(TDateTime{in.ConsumeFloatingPointInRange(-693593.0, 2958465.0)});
    case 5:
      return Variant::FromBytes(in.ConsumeRandomLengthString(16));
    default:
      return Variant(in.ConsumeRandomLengthString(16));
  }
}

void Bind(FuzzedDataProvider& in) {
  const std::string sql = in.ConsumeRandomLengthString(256);
  const std::vector<std::size_t> at = db::mysql::FindPlaceholders(sql);
  for (std::size_t k = 0; k < at.size(); ++k) {
    FUZZ_CHECK(at[k] < sql.size() && sql[at[k]] == '?');
    FUZZ_CHECK(k == 0 || at[k - 1] < at[k]);
  }
  std::vector<Variant> values;
  for (std::size_t k = 0; k < at.size(); ++k) values.push_back(SomeValue(in));
  std::string bound;
  try {
    bound = db::mysql::BindLiterals(sql, at, values, Escape);
  } catch (const EDatabaseError&) {
    return;  // a double that is not finite has no literal
  }
  FUZZ_CHECK(db::mysql::FindPlaceholders(bound).empty());
}

void Cell(FuzzedDataProvider& in) {
  static const VarType kinds[] = {VarType::Int32,    VarType::Int64, VarType::Double,
                                  VarType::DateTime, VarType::Bytes, VarType::Text};
  const VarType kind = kinds[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
  const std::string text = in.ConsumeRemainingBytesAsString();
  db::TRowSet rows;
  rows.BeginRow();
  db::mysql::AddCell(rows, kind, text);
  rows.EndRow();
  const VarType got = rows.Kind(0, 0);
  static const std::regex whole("-?[0-9]+");
  static const std::regex date(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,6})?)?");
  static const std::regex time("-?[0-9]+:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,6})?");
  if (got == VarType::Int32 || got == VarType::Int64) FUZZ_CHECK(std::regex_match(text, whole));
  if (kind == VarType::DateTime && got != VarType::Text)
    FUZZ_CHECK(std::regex_match(text, date) || std::regex_match(text, time));
  if (got == VarType::Text || got == VarType::Bytes) FUZZ_CHECK(rows.View(0, 0) == text);
}

void DateRoundTrip(FuzzedDataProvider& in) {
  const TDateTime dt{in.ConsumeFloatingPointInRange(-693593.0, 2958465.0)};
  std::string literal = db::mysql::FormatLiteral(Variant(dt), Escape);
  FUZZ_CHECK(literal.size() > 2 && literal.front() == '\'' && literal.back() == '\'');
  literal = literal.substr(1, literal.size() - 2);
  db::TRowSet rows;
  rows.BeginRow();
  db::mysql::AddCell(rows, VarType::DateTime, literal);
  rows.EndRow();
  FUZZ_CHECK(rows.Kind(0, 0) == VarType::DateTime);
  // The same moment to the millisecond (before 1899-12-30 the day count and
  // the time of day carry opposite signs, so the numbers may differ).
  FUZZ_CHECK(db::mysql::FormatLiteral(Variant(rows.AsDateTime(0, 0)), Escape) ==
             "'" + literal + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      Bind(in);
      break;
    case 1:
      Cell(in);
      break;
    default:
      DateRoundTrip(in);
      break;
  }
  return 0;
}
