// The global options store: literals and columns by type code, reading with
// its fallbacks, writing with its change-log entries, on real databases.
#include "db/GlobalOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "db/TestDatabase.h"
#include "log/LogTestSupport.h"
#include "log/LogUnit.h"
#include "log/LogUnitEx.h"
#include "platform/ProgramFolder.h"

namespace {

// The process-wide log engine over a temporary program folder, for reading
// back what went to the error channel.
class TErrorLog {
 public:
  TErrorLog() {
    platform::SetProgramFolder(dir_.path());
    TLog::StartLog();
  }
  ~TErrorLog() {
    TLog::Shutdown();
    platform::SetProgramFolder("");
  }
  // The error channel's text once `lines` lines have been written in all.
  std::string Text(std::uint64_t lines) {
    auto log = TLog::Instance();
    EXPECT_TRUE(WaitFor([&] { return log->LinesWritten() >= lines; }));
    const std::string file = TLog::GetLastLogFile(ErrorLogName);
    return file.empty() ? std::string() : ReadLogText(file);
  }

 private:
  TempDir dir_;
};

TEST(OptionLiterals, ColumnsByCode) {
  const std::pair<int, const char*> cases[] = {
      {-1, ""},          {0, "VALUE_INT"}, {1, "VALUE_STR"}, {2, "VALUE_BOOL"},
      {3, "VALUE_DATE"}, {4, "VALUE_INT"}, {5, "VALUE_FLT"}, {6, ""},
  };
  for (const auto& [code, column] : cases) EXPECT_EQ(OptionValueColumn(code), column) << code;
}

TEST(OptionLiterals, LiteralsByCode) {
  struct Case {
    Variant value;
    int code;
    const char* literal;
  } cases[] = {
      {8080, 0, "8080"},
      {"08080", 0, "8080"},
      {Variant::FromInt64(9000000000LL), 4, "9000000000"},
      {-7, 4, "-7"},
      {"tunnel.example", 1, "'tunnel.example'"},
      {"it's 'quoted'", 1, "'it''s ''quoted'''"},
      {8080, 1, "'8080'"},
      {"", 1, "''"},
      {true, 2, "1"},
      {false, 2, "0"},
      {3, 2, "1"},
      {TDateTime::Encode(2024, 3, 5, 17, 45), 3, "'2024-03-05'"},
      {"2023-12-31", 3, "'2023-12-31'"},
      {1234.5, 5, "1234.5"},
      {0.1 + 0.2, 5, "0.3"},
      {1e20, 5, "1e+20"},
      {"2.5", 5, "2.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatOptionValue(c.value, c.code), c.literal)
        << DebugString(c.value) << " " << c.code;
}

// A literal that cannot be built is logged with the code and the value's
// text, then raised unchanged.
TEST(OptionLiterals, FailuresAreLoggedAndRaised) {
  struct Case {
    Variant value;
    int code;
    const char* error_class;
    const char* message;
  } cases[] = {
      {"x", 9, "Exception", "Некорректный тип для глобальной опции"},
      {"x", -1, "Exception", "Некорректный тип для глобальной опции"},
      {"abc", 0, "EVariantTypeCastError",
       "Could not convert variant of type (UnicodeString) into type (Int64)"},
      {Variant::Null(), 1, "EVariantTypeCastError",
       "Could not convert variant of type (Null) into type (UnicodeString)"},
      {"maybe", 2, "EVariantTypeCastError",
       "Could not convert variant of type (UnicodeString) into type (Boolean)"},
      {"5 March", 3, "EVariantTypeCastError",
       "Could not convert variant of type (UnicodeString) into type (Date)"},
  };
  TErrorLog log;
  std::uint64_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      FormatOptionValue(c.value, c.code);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.error_class);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    ++lines;
    EXPECT_NE(log.Text(lines).find(
                  std::string("Raised exception ") + c.error_class + " with message: " + c.message +
                  "\r\nExtraInfo:\r\nОшибка при сохранении глобальной опции с типом " +
                  std::to_string(c.code) + " и значением " + c.value.ToString() + "\r\n"),
              std::string::npos);
  }
}

// ---- against the server --------------------------------------------------

class GlobalOptions : public ::testing::Test {
 protected:
  void SetUp() override { c_ = db_.Connect(); }

  // Runs statements on a connection of its own and commits them.
  void Seed(const std::string& script) {
    auto other = db_.Connect();
    other->ExecuteSQLScript(script + "\ncommit;");
  }
  // The change log's statements, oldest first, as another connection sees
  // them (so only what was committed).
  std::vector<std::string> ChangeLog() {
    auto other = db_.Connect();
    auto d = other->GiveMeResultSet("select PREPARED from MST_META_CHANGES order by SEQ_ID");
    std::vector<std::string> r;
    for (d->First(); !d->Eof(); d->Next()) r.push_back(d->Fields(0).AsString());
    return r;
  }
  std::int64_t Count(const std::string& sql) { return db_.Connect()->FastSQLInt(sql); }

  TTestDatabase db_;
  std::unique_ptr<TTestConnection> c_;
};

TEST_F(GlobalOptions, ReadFallsBackFromValueToDefaultToTheCallersDefault) {
  Seed(
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE, DEFAULT_INT) "
      "values ('INT_DEF', 'ARM', 0, 5);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('INT_NONE', 'ARM', 0);"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, VALUE_STR) "
      "values ('INT_NONE', 'ARM', 'ignored');"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE, DEFAULT_INT) "
      "values ('INT_VAL', 'ARM', 4, 5);"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, VALUE_INT) values ('INT_VAL', 'ARM', "
      "8443);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE, DEFAULT_STR) "
      "values ('STR_DEF', 'ARM', 1, 'fallback');"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE, DEFAULT_STR) "
      "values ('BAD_TYPE', 'ARM', 9, 'x');"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, VALUE_INT, VALUE_STR) "
      "values ('BAD_TYPE', 'ARM', 1, 'y');"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('FLT', 'ARM', 5);"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, VALUE_FLT) values ('FLT', 'ARM', 2.5);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE, DEFAULT_BOOL) "
      "values ('BOOL_DEF', 'ARM', 2, 1);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('DATE', 'ARM', 3);"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, VALUE_DATE) "
      "values ('DATE', 'ARM', '2024-03-05');");
  struct Case {
    const char* group;
    const char* name;
    Variant fallback;
    Variant expected;
  } cases[] = {
      {"ARM", "MISSING", "", ""},  // an empty text stays an empty text
      {"ARM", "MISSING", Variant(), Variant()},
      {"ARM", "INT_DEF", 0, Variant::FromInt64(5)},
      {"ARM", "INT_NONE", 7, 7},  // the text column of an integer option is not read
      {"ARM", "INT_VAL", 0, Variant::FromInt64(8443)},
      {"LocalStorage", "INT_VAL", 0, 0},  // the group must match
      {"ARM", "STR_DEF", "", "fallback"},
      {"ARM", "BAD_TYPE", "mine", "mine"},
      {"ARM", "FLT", 0.0, 2.5},
      {"ARM", "BOOL_DEF", false, 1},
      {"ARM", "DATE", "", TDateTime::Encode(2024, 3, 5)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadGlobalOption(c.group, c.name, 0, c.fallback, *c_), c.expected)
        << c.group << "." << c.name << " gave "
        << DebugString(ReadGlobalOption(c.group, c.name, 0, c.fallback, *c_));
}

// Table id 0 reads any option row of the name; another id narrows to the
// option row of that id.
TEST_F(GlobalOptions, ReadWithATableId) {
  Seed(
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, TABLE_ID, VALUE_TYPE, DEFAULT_STR) "
      "values ('ROOT', 'LocalStorage', 3, 1, '/data');");
  EXPECT_EQ(ReadGlobalOption("LocalStorage", "ROOT", 0, "", *c_), Variant("/data"));
  EXPECT_EQ(ReadGlobalOption("LocalStorage", "ROOT", 3, "", *c_), Variant("/data"));
  EXPECT_EQ(ReadGlobalOption("LocalStorage", "ROOT", 4, "none", *c_), Variant("none"));
}

// The first write creates the option and its value: two statements, each
// recorded, committed together; the second write is one recorded update.
TEST_F(GlobalOptions, FirstWriteCreatesSecondWriteUpdates) {
  const std::string create =
      "insert into OPTIONS(OPTION_NAME, TABLE_NAME, SHORT_DESCR, VALUE_TYPE, ONLY_ONE) "
      "values('SERVER_OXBRIN_PORT_DIF_3', 'ARM', '', 0, 1);";
  const std::string insert =
      "insert into option_values(option_name, table_name, table_id, VALUE_INT) "
      "values('SERVER_OXBRIN_PORT_DIF_3', 'ARM', 0, 8080);";
  const std::string update =
      "update option_values set VALUE_INT=8081 where option_name='SERVER_OXBRIN_PORT_DIF_3' and "
      "table_name='ARM' and table_id=0;";

  WriteGlobalOption("ARM", "SERVER_OXBRIN_PORT_DIF_3", 0, 8080, *c_);
  EXPECT_FALSE(c_->IsUpdated());  // committed
  EXPECT_EQ(ChangeLog(), (std::vector<std::string>{create, insert}));
  EXPECT_EQ(Count("select count(*) from OPTIONS where OPTION_NAME='SERVER_OXBRIN_PORT_DIF_3' and "
                  "SHORT_DESCR='' and VALUE_TYPE=0 and ONLY_ONE=1"),
            1);
  EXPECT_EQ(ReadGlobalOption("ARM", "SERVER_OXBRIN_PORT_DIF_3", 0, 0, *c_),
            Variant::FromInt64(8080));

  WriteGlobalOption("ARM", "SERVER_OXBRIN_PORT_DIF_3", 0, 8081, *c_);
  EXPECT_EQ(ChangeLog(), (std::vector<std::string>{create, insert, update}));
  EXPECT_EQ(Count("select count(*) from OPTION_VALUES"), 1);
  EXPECT_EQ(Count("select VALUE_INT from OPTION_VALUES where TABLE_ID=0"), 8081);
}

// An existing option keeps its stored type, whatever the caller says; a name
// that exists in another group counts as existing.
TEST_F(GlobalOptions, StoredTypeWins) {
  Seed(
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('PORT', 'ARM', 1);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('FLAG', 'Other', 2);");
  WriteGlobalOption("ARM", "PORT", 0, "8080", *c_);
  WriteGlobalOption("ARM", "FLAG", 1, "true", *c_);
  EXPECT_EQ(ChangeLog(),
            (std::vector<std::string>{
                "insert into option_values(option_name, table_name, table_id, VALUE_STR) "
                "values('PORT', 'ARM', 0, '8080');",
                "insert into option_values(option_name, table_name, table_id, VALUE_BOOL) "
                "values('FLAG', 'ARM', 0, 1);"}));
  EXPECT_EQ(Count("select count(*) from OPTIONS"), 2);
  EXPECT_EQ(ReadGlobalOption("ARM", "PORT", 0, "", *c_), Variant("8080"));
}

// Every kind of value goes in through its literal and comes back.
TEST_F(GlobalOptions, ValuesRoundTrip) {
  struct Case {
    const char* name;
    int code;
    Variant value;
    Variant back;
  } cases[] = {
      {"I", 0, 8443, Variant::FromInt64(8443)},
      {"S", 1, "https://tunnel.example:8443/path?a=:p1", "https://tunnel.example:8443/path?a=:p1"},
      {"B", 2, true, 1},
      {"D", 3, TDateTime::Encode(2024, 2, 29, 23, 59), TDateTime::Encode(2024, 2, 29)},
      {"F", 5, 1234.5, 1234.5},
  };
  for (const Case& c : cases) {
    WriteGlobalOption("ARM", c.name, c.code, c.value, *c_);
    EXPECT_EQ(ReadGlobalOption("ARM", c.name, 0, Variant(), *c_), c.back) << c.name;
  }
}

// Quotes in names, groups and text values are doubled: the write works, the
// value reads back, and the recorded statements replay on the server.
TEST_F(GlobalOptions, QuotesRoundTripAndRecordedStatementsReplay) {
  const std::string name = "O'NAME", group = "G'rp", value = "it's 'quoted'; -- not a comment";
  WriteGlobalOption(group, name, 1, "first", *c_);
  WriteGlobalOption(group, name, 1, value, *c_);
  EXPECT_EQ(ReadGlobalOption(group, name, 0, "", *c_), Variant(value));

  const std::vector<std::string> recorded = ChangeLog();
  ASSERT_EQ(recorded.size(), 3u);
  Seed("delete from OPTION_VALUES; delete from OPTIONS;");
  auto replay = db_.Connect();
  for (const std::string& s : recorded) replay->ExecuteSQL(s, {}, false);
  replay->Commit();
  EXPECT_EQ(ReadGlobalOption(group, name, 0, "", *c_), Variant(value));
  EXPECT_EQ(Count("select count(*) from OPTION_VALUES"), 1);
}

// A value that does not fit the stored type, or an invalid stored type: the
// error is logged and raised, nothing is committed, and giving the
// connection back (a rollback) leaves no trace.
TEST_F(GlobalOptions, FailedWriteCommitsNothing) {
  Seed("insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('ODD', 'ARM', 9);");
  TErrorLog log;
  struct Case {
    const char* name;
    int code;
    Variant value;
    const char* message;
    const char* extra;
  } cases[] = {
      {"ODD", 1, "x", "Некорректный тип для глобальной опции", "с типом 9 и значением x"},
      {"NEW_PORT", 0, "80a", "Could not convert variant of type (UnicodeString) into type (Int64)",
       "с типом 0 и значением 80a"},
  };
  std::uint64_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WriteGlobalOption("ARM", c.name, c.code, c.value, *c_);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    const std::string text = log.Text(++lines);
    EXPECT_NE(text.find(std::string("with message: ") + c.message), std::string::npos) << text;
    EXPECT_NE(text.find(c.extra), std::string::npos) << text;
    EXPECT_EQ(ChangeLog(), std::vector<std::string>{});
    c_->Rollback();
  }
  EXPECT_EQ(Count("select count(*) from OPTIONS"), 1);
  EXPECT_EQ(Count("select count(*) from MST_META_CHANGES"), 0);
  // The connection works on after the rollback.
  WriteGlobalOption("ARM", "NEW_PORT", 0, "80", *c_);
  EXPECT_EQ(ChangeLog().size(), 2u);
}

}  // namespace
