/*
 * Reads and writes named options: OPTIONS holds each option's definition and type code, and
 * OPTION_VALUES holds its values. kColumns maps each type code to a value and default column pair.
 * Reading joins the two tables and falls back from the typed value column to the default column,
 * then to the caller's Default. Writing first creates a missing definition, then looks up the
 * stored type and whether a value row for table id 0 exists, builds an inline literal, and inserts
 * or updates that row. Each statement runs through ExecuteAndRegister, which records it in
 * MST_META_CHANGES, and one commit ends the write.
 */
#include "db/GlobalOptions.h"

#include <charconv>
#include <cstdio>

#include "db/tmpQuery.h"
#include "log/LogUnitEx.h"

namespace {

struct TOptionColumns {
  const char* Value;
  const char* Default;
};

// Indexed by type code.
constexpr TOptionColumns kColumns[] = {
    {"VALUE_INT", "DEFAULT_INT"},   {"VALUE_STR", "DEFAULT_STR"}, {"VALUE_BOOL", "DEFAULT_BOOL"},
    {"VALUE_DATE", "DEFAULT_DATE"}, {"VALUE_INT", "DEFAULT_INT"}, {"VALUE_FLT", "DEFAULT_FLOAT"},
};

// Any code outside 0..5 (kColumns has six entries) gives nullptr; ReadGlobalOption then answers
// Default and OptionValueColumn answers "".
const TOptionColumns* ColumnsOf(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kColumns))) return nullptr;
  return &kColumns[code];
}

// 'text' with every quote inside doubled.
std::string QuotedLiteral(const std::string& text) {
  // Statements are sent with no bound parameters, so text must be escaped inline: O'Brien becomes
  // 'O''Brien'.
  std::string r = "'";
  for (char c : text) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

std::string DateLiteral(const TDateTime& dt) {
  int y, mo, d, h, mi, s, ms;
  // Only the date part is used; hour, minute, second and millisecond are decoded and dropped.
  dt.Decode(y, mo, d, h, mi, s, ms);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  return std::string("'") + buf + "'";
}

// Locale-independent, so a decimal comma never reaches the statement.
std::string FloatLiteral(double v) {
  char buf[64];
  // General format with 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20", always with
  // '.'.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

std::string BuildLiteral(const Variant& Value, int code) {
  // Codes 0 and 4 share the integer literal. A conversion failure in Value.As* propagates to
  // FormatOptionValue, which logs it.
  switch (code) {
    case 0:
    case 4:
      return std::to_string(Value.AsInt64());
    case 1:
      return QuotedLiteral(Value.AsString());
    case 2:
      // Boolean options are stored as the digits 1 or 0.
      return Value.AsBoolean() ? "1" : "0";
    case 3:
      return DateLiteral(Value.AsDateTime());
    case 5:
      return FloatLiteral(Value.AsDouble());
    default:
      throw Exception("Некорректный тип для глобальной опции");
  }
}

// The change-log entry of a statement that changed data: a new entry from
// MST_META_CHANGES_I (in the update transaction, like the statement), then
// its PREPARED set to the statement's text.
void RegisterChange(const std::string& Statement, TDBConnection& Conn) {
  std::int64_t seq = 0;
  // The sequence select runs inside the forced write transaction; the catch releases it before
  // rethrowing, so each Enforce is paired with one Deforce on both paths.
  Conn.EnforceWriteTransaction();
  try {
    seq = Conn.FastSQLInt("select seq_id from MST_META_CHANGES_I(:p1, 0, 1)", {"SCRIPTS"});
  } catch (...) {
    Conn.DeforceWriteTransaction();
    throw;
  }
  Conn.DeforceWriteTransaction();
  // PREPARED of the new SEQ_ID row receives the exact statement text that was executed.
  Conn.UpdateFromControls("MST_META_CHANGES", "SEQ_ID", Variant::FromInt64(seq), {"PREPARED"},
                          {Statement});
}

void ExecuteAndRegister(const std::string& Statement, TDBConnection& Conn) {
  // No parameters are passed, so the statement carries its values as literals built above.
  Conn.ExecuteSQL(Statement, {}, false);
  RegisterChange(Statement, Conn);
}

}  // namespace

std::string OptionValueColumn(int code) {
  const TOptionColumns* c = ColumnsOf(code);
  return c ? c->Value : "";
}

std::string FormatOptionValue(const Variant& Value, int code) {
  try {
    // The try exists only to log the failing code and value before `throw;` rethrows the same
    // exception object.
    return BuildLiteral(Value, code);
  } catch (const std::exception& e) {
    LogException(e, "Ошибка при сохранении глобальной опции с типом " + std::to_string(code) +
                        " и значением " + Value.ToString());
    throw;
  }
}

Variant ReadGlobalOption(const std::string& TableName, const std::string& OptionName,
                         std::int64_t TableID, const Variant& Default, TDBConnection& Conn) {
  // The left join keeps an option that has no value row, so its null value columns fall through to
  // the default columns. The join is on OPTION_NAME only, and only the first returned row is read.
  std::string sql =
      "select o.*, ov.VALUE_INT, ov.VALUE_STR, ov.VALUE_BOOL, ov.VALUE_DATE, ov.VALUE_FLT, "
      "ov.TABLE_ID from options o left join option_values ov on ov.OPTION_NAME=o.OPTION_NAME "
      "where o.TABLE_NAME=:p1 and o.OPTION_NAME=:p2";
  TVals vals{TableName, OptionName};
  // TableID 0 adds no condition; any other id filters on OPTIONS.TABLE_ID.
  if (TableID != 0) {
    sql += " and o.TABLE_ID=:p3";
    vals.push_back(Variant::FromInt64(TableID));
  }
  std::unique_ptr<TDataSet> d = Conn.GiveMeResultSet(sql, vals);
  if (d->IsEmpty()) return Default;
  const TOptionColumns* c = ColumnsOf(d->FieldByName("VALUE_TYPE").AsInteger());
  if (!c) return Default;
  Variant result = d->FieldByName(c->Value).AsVariant();
  // Example: type 1 with VALUE_STR null and DEFAULT_STR 'abc' answers 'abc'; if both are null,
  // Default is answered.
  if (result.IsNull()) result = d->FieldByName(c->Default).AsVariant();
  return result.IsNull() ? Default : result;
}

void WriteGlobalOption(const std::string& TableName, const std::string& OptionName, int ValueType,
                       const Variant& Value, TDBConnection& Conn) {
  const std::string name = QuotedLiteral(OptionName);
  const std::string group = QuotedLiteral(TableName);
  // Existence is checked by OPTION_NAME alone, so an option defined under another TableName is not
  // redefined.
  if (!Conn.CheckExistence("select * from OPTIONS where OPTION_NAME=:p1", {OptionName})) {
    ExecuteAndRegister(
        "insert into OPTIONS(OPTION_NAME, TABLE_NAME, SHORT_DESCR, VALUE_TYPE, "
        "ONLY_ONE) values(" +
            name + ", " + group + ", '', " + std::to_string(ValueType) + ", 1);",
        Conn);
  }

  // These hold if the lookup returns no row: the caller's ValueType and an insert.
  int code = ValueType;
  bool new_row = true;
  {
    // The value-row conditions sit in the ON clause, so the option row always returns; a null ID
    // means no row for this table name and table id 0.
    std::unique_ptr<TDataSet> d = Conn.GiveMeResultSet(
        "select ov.id, o.value_type from options o left join option_values ov on "
        "o.option_name=ov.option_name and   ov.option_name=:p1 and ov.table_name=:p2 and "
        "ov.table_id=:p3 where o.option_name=:p1",
        {OptionName, TableName, 0});
    if (!d->IsEmpty()) {
      // An existing option's stored type wins over ValueType when choosing the column and literal.
      code = d->FieldByName("VALUE_TYPE").AsInteger();
      new_row = d->FieldByName("ID").IsNull();
    }
  }

  const std::string column = OptionValueColumn(code);
  // An invalid code throws here, after the definition insert may already have run but before any
  // value statement.
  const std::string literal = FormatOptionValue(Value, code);
  if (new_row) {
    ExecuteAndRegister("insert into option_values(option_name, table_name, table_id, " + column +
                           ") values(" + name + ", " + group + ", 0, " + literal + ");",
                       Conn);
  } else {
    ExecuteAndRegister("update option_values set " + column + "=" + literal +
                           " where option_name=" + name + " and table_name=" + group +
                           " and table_id=0;",
                       Conn);
  }
  // This is the write's only commit; an exception earlier skips it.
  Conn.Commit();
}
