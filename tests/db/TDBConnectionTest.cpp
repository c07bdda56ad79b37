// TDBConnection on a real database: the binder, the single-value readers,
// the two transactions and their switches, scripts and result sets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/TestDatabase.h"

namespace {

// Table T has a varchar(30) column and a char(10) column so that the truncation tests can check
// the cut lengths.
class DBConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = db_.Connect();
    c_->ExecuteSQLScript(
        "create table T (ID integer, S30 varchar(30), C10 char(10), N integer, TXT varchar(200));"
        "commit;");
  }
  // A separate connection sees only committed rows; it is closed when the function returns.
  std::int64_t CountFromOtherConnection(const std::string& sql) {
    auto other = db_.Connect();
    return other->FastSQLInt(sql);
  }

  TTestDatabase db_;
  std::unique_ptr<TTestConnection> c_;
};

// Without a name list, values take the names p1, p2 and so on by position, matched without regard
// to case. With a name list, :b finds "B" and so gets "y".
TEST_F(DBConnection, BinderMatchesNamesWithoutRegardToCaseAndIgnoresExtraValues) {
  EXPECT_EQ(c_->FastSQLInt("select cast(:P1 as integer) + cast(:p2 as integer) from rdb$database",
                           {40, 2}),
            42);
  // Three values for one parameter: :p2 takes the second value and the extra values are ignored.
  EXPECT_EQ(c_->FastSQLInt("select cast(:p2 as integer) from rdb$database", {1, 2, 3}), 2);
  auto d = c_->GiveMeResultSet("select cast(:b as varchar(5)) from rdb$database", {"x", "y"},
                               {"a", "B"});
  EXPECT_EQ(d->Fields(0).AsString(), "y");
}

TEST_F(DBConnection, MissingParameterFailsWithTheStatementText) {
  const std::string sql = "select cast(:p1 as integer) + cast(:p3 as integer) from rdb$database";
  try {
    c_->FastSQLInt(sql, {1, 2});
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The message names the missing parameter and quotes the whole statement.
    EXPECT_EQ(std::string(e.what()), "Не удается найти параметр p3 в запросе " + sql);
  }
  // A name present but past the last value counts as missing too.
  try {
    // Two names but one value, so :b has no value to bind.
    c_->ExecuteSQL("update T set N = :a where ID = :b", {1}, {"a", "b"}, false);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Не удается найти параметр b в запросе update T set N = :a where ID = :b");
  }
  // The failed statement leaves no data set behind on the connection.
  EXPECT_EQ(c_->Connection()->DataSetCount(), 0);  // the half-built query is gone
}

TEST_F(DBConnection, NamedValuesRepeatedNamesAndBooleansAsIntegers) {
  // Values bind by name, not by order: :id gets 7, :flag gets true, stored as 1, and :flag2 gets
  // false, stored as "0" in the varchar.
  c_->ExecuteSQL("insert into T (ID, N, TXT) values (:id, :flag, :flag2)", {true, 7, false},
                 {"flag", "ID", "FLAG2"}, false);
  c_->Commit();
  // :x appears twice and both places get 7, which matches the row by ID; N is 1.
  auto d = c_->GiveMeResultSet("select ID, N, TXT from T where ID = :x or N = :x", {7}, {"x"});
  ASSERT_EQ(d->RecordCount(), 1);
  EXPECT_EQ(d->FieldByName("N").AsVariant(), Variant(1));
  EXPECT_EQ(d->FieldByName("TXT").AsString(), "0");  // an integer reached the server, not "False"
}

// Runs under both connection character sets; values longer than a column are cut to the column's
// length rather than rejected.
TEST_F(DBConnection, StringsAreCutToTheDeclaredSizeInCharacters) {
  const std::string s40(40, 'x');
  const std::string s30(30, 'y');
  std::string cyr40;
  for (int i = 0; i < 40; ++i) cyr40 += "ж";
  for (const char* cs : {"UTF8", "WIN1251"}) {
    auto c = db_.Connect(cs);
    // s40 and the 12-character value are cut to 30 and 10 characters.
    c->ExecuteSQL("insert into T (ID, S30, C10) values (:p1, :p2, :p3)", {1, s40, "0123456789AB"},
                  false);
    c->ExecuteSQL("insert into T (ID, S30) values (:p1, :p2)", {2, s30}, false);
    c->ExecuteSQL("insert into T (ID, S30) values (:p1, :p2)", {3, cyr40}, false);
    c->Commit();
    EXPECT_EQ(c->FastSQLStr("select S30 from T where ID = 1"), std::string(30, 'x')) << cs;
    EXPECT_EQ(c->FastSQLStr("select C10 from T where ID = 1"), "0123456789") << cs;
    EXPECT_EQ(c->FastSQLStr("select S30 from T where ID = 2"), s30) << cs;
    // Each Cyrillic letter is two bytes in the test's string, so 30 characters are its first 60
    // bytes.
    EXPECT_EQ(c->FastSQLStr("select S30 from T where ID = 3"), cyr40.substr(0, 60)) << cs;
    // Parameters in a where clause are cut the same way.
    EXPECT_EQ(c->FastSQLInt("select count(*) from T where S30 = :p1", {s40}), 1) << cs;
    // The table is emptied so that the next character set starts from the same IDs.
    c->ExecuteSQL("delete from T", {}, false);
    c->Commit();
  }
}

TEST_F(DBConnection, SingleValueReadersOnNoRowAndOnNull) {
  const std::string none = "select N from T where ID = -1";
  // No row gives an unassigned value, and the typed readers turn that into 0, 0.0, an empty string
  // and an empty date.
  EXPECT_TRUE(c_->FastSQLVal(none).IsUnassigned());
  EXPECT_EQ(c_->FastSQLInt(none), 0);
  EXPECT_EQ(c_->FastSQLFlt(none), 0.0);
  EXPECT_EQ(c_->FastSQLStr(none), "");
  EXPECT_EQ(c_->FastSQLDt(none), TDateTime{});
  const std::string null = "select cast(null as integer) from rdb$database";
  // A SQL null is a null value rather than an unassigned one, and the typed readers map it to the
  // same zero defaults.
  EXPECT_TRUE(c_->FastSQLVal(null).IsNull());
  EXPECT_EQ(c_->FastSQLInt(null), 0);
  EXPECT_EQ(c_->FastSQLStr(null), "");
  EXPECT_EQ(c_->FastSQLVal("select 5 from rdb$database"), Variant(5));
  EXPECT_DOUBLE_EQ(c_->FastSQLFlt("select 2.5e0 from rdb$database"), 2.5);
  EXPECT_EQ(c_->FastSQLDt("select date '2024-03-01' from rdb$database"),
            TDateTime::Encode(2024, 3, 1));
  EXPECT_EQ(c_->FastSQLStr("select 12 from rdb$database"), "12");
  EXPECT_EQ(c_->Connection()->DataSetCount(), 0);  // every result set was destroyed
}

// Writes go into the update transaction and reads use the read transaction, so uncommitted rows
// are seen only while the write transaction is enforced.
TEST_F(DBConnection, ReadsSeeUncommittedWritesOnlyUnderForceWT) {
  EXPECT_FALSE(c_->IsUpdated());
  c_->ExecuteSQL("insert into T (ID) values (:p1)", {1}, false);
  EXPECT_TRUE(c_->IsUpdated());
  const std::string count = "select count(*) from T";
  EXPECT_EQ(c_->FastSQLInt(count), 0);
  c_->EnforceWriteTransaction();
  EXPECT_EQ(c_->FastSQLInt(count), 1);
  c_->DeforceWriteTransaction();
  EXPECT_EQ(c_->FastSQLInt(count), 0);
  c_->Commit();
  EXPECT_FALSE(c_->IsUpdated());
  EXPECT_EQ(c_->FastSQLInt(count), 1);
  // After the commit, another connection sees the row too.
  EXPECT_EQ(CountFromOtherConnection(count), 1);
}

TEST_F(DBConnection, RollbackDiscardsWritesAndEndsBothTransactions) {
  c_->ExecuteSQL("insert into T (ID) values (:p1)", {1}, false);
  // This read starts the read transaction, so the rollback below has one to end.
  c_->FastSQLInt("select count(*) from T");
  EXPECT_TRUE(c_->ReadTransaction()->Active());
  c_->Rollback();
  EXPECT_FALSE(c_->IsUpdated());
  EXPECT_FALSE(c_->ReadTransaction()->Active());
  EXPECT_EQ(c_->FastSQLInt("select count(*) from T"), 0);
}

// Enforcing ForceWT, wait mode and the huge-data switch without writing leaves IsUpdated false,
// yet both commit and rollback still reset all three.
TEST_F(DBConnection, CommitAndRollbackResetTheSwitchesEvenWithoutAWrite) {
  for (bool commit : {true, false}) {
    c_->EnforceWriteTransaction();
    c_->EnforceWaitTransaction(3);
    c_->DisableHugeDatasetError();
    EXPECT_TRUE(c_->ForceWTValue());
    EXPECT_EQ(c_->UpdateTransaction()->IsolationLevel, db::TIsolationLevel::Custom);
    // Wait mode turns the update transaction into a custom one with a 3-second lock timeout.
    EXPECT_EQ(c_->UpdateTransaction()->SpecificOptions["Params"],
              "isc_tpb_lock_timeout=3;isc_tpb_read_committed;isc_tpb_rec_version;isc_tpb_wait");
    EXPECT_FALSE(c_->IsUpdated());
    if (commit)
      c_->Commit();
    else
      c_->Rollback();
    EXPECT_FALSE(c_->ForceWTValue()) << commit;
    EXPECT_FALSE(c_->HugeErrorDisabled()) << commit;
    EXPECT_EQ(c_->UpdateTransaction()->IsolationLevel, db::TIsolationLevel::ReadCommitted);
    EXPECT_EQ(c_->UpdateTransaction()->SpecificOptions["Params"], "");
  }
}

TEST_F(DBConnection, WaitModeWaitsForALockInsteadOfFailingAtOnce) {
  c_->ExecuteSQL("insert into T (ID, N) values (1, 0)", {}, false);
  c_->Commit();
  c_->ExecuteSQL("update T set N = 1 where ID = 1", {}, false);  // holds the row
  auto other = db_.Connect();
  // Without wait mode, the second connection fails at once on the row locked by c_.
  EXPECT_THROW(other->ExecuteSQL("update T set N = 2 where ID = 1", {}, false), EDBServerError);
  other->Rollback();

  // With a 60-second wait, the same update blocks until c_ releases the lock.
  other->EnforceWaitTransaction(60);
  std::atomic<int> result{0};  // 1: updated, 2: failed
  std::thread waiter([&] {
    try {
      other->ExecuteSQL("update T set N = 2 where ID = 1", {}, false);
      other->Commit();
      result = 1;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      result = 2;
    }
  });
  // Once the waiter's statement is seen running on the server, end the
  // transaction it waits for; it then goes through.
  auto watcher = db_.Connect();
  // Polls at most 600 times, 50 ms apart, and stops early if the waiter has already finished.
  for (int i = 0; i < 600 && result == 0; ++i) {
    if (watcher->FastSQLInt("select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
                            "MON$SQL_TEXT containing :p1",
                            {"N = 2"}) > 0)
      break;
    watcher->Rollback();  // a fresh look at the monitoring tables
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Ending c_'s transaction releases the row, so the waiter's update completes and commits N = 2.
  c_->Rollback();
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(c_->FastSQLInt("select N from T where ID = 1"), 2);
}

TEST_F(DBConnection, ScriptRunsUncommittedInTheUpdateTransaction) {
  // Statements run one by one in the update transaction, the execute block under the ^ terminator,
  // and the ';' inside 'a;b' does not split its statement.
  c_->ExecuteSQLScript(
      "insert into T (ID) values (10);\n"
      "set term ^ ;\n"
      "execute block as begin insert into T (ID) values (11); end^\n"
      "set term ; ^\n"
      "insert into T (ID, TXT) values (12, 'a;b');");
  EXPECT_TRUE(c_->IsUpdated());
  EXPECT_EQ(CountFromOtherConnection("select count(*) from T"), 0);
  c_->Commit();
  EXPECT_EQ(CountFromOtherConnection("select count(*) from T"), 3);
  EXPECT_EQ(c_->FastSQLStr("select TXT from T where ID = 12"), "a;b");
  // A failing statement stops the script; what ran before stays uncommitted.
  EXPECT_THROW(c_->ExecuteSQLScript("insert into T (ID) values (13); insert into NOPE values (1);"),
               EDBServerError);
  // The insert of ID 13 ran before the failure and is still pending; the rollback drops it,
  // leaving 3 rows.
  EXPECT_TRUE(c_->IsUpdated());
  c_->Rollback();
  EXPECT_EQ(c_->FastSQLInt("select count(*) from T"), 3);
}

TEST_F(DBConnection, ResultSetsNavigateAndNameRepeatedColumnsUniquely) {
  for (int i = 1; i <= 3; ++i) c_->ExecuteSQL("insert into T (ID) values (:p1)", {i}, false);
  auto d = c_->GiveMeResultSet("select ID, ID, ID * 10 as X from T order by 1");
  // A repeated column name gets a numeric suffix, ID1, so every name is unique.
  EXPECT_EQ(d->FieldNames(), (std::vector<std::string>{"ID", "ID1", "X"}));
  EXPECT_TRUE(d->ControlsDisabled());
  EXPECT_EQ(c_->Connection()->DataSetCount(), 1);
  std::vector<std::int64_t> seen;
  while (!d->Eof()) {
    seen.push_back(d->Fields(2).AsLargeInt());
    EXPECT_EQ(d->RecNo(), static_cast<int>(seen.size()));
    d->Next();
  }
  EXPECT_EQ(seen,
            (std::vector<std::int64_t>{}));  // read transaction: the inserts are not committed
  c_->Commit();
  d = c_->GiveMeResultSet("select ID, ID, ID * 10 as X from T order by 1");
  while (!d->Eof()) {
    // FieldByName matches "x" to the column X without regard to case.
    seen.push_back(d->FieldByName("x").AsLargeInt());
    d->Next();
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{10, 20, 30}));
  d.reset();
  EXPECT_EQ(c_->Connection()->DataSetCount(), 0);
}

TEST_F(DBConnection, BlobsTravelWhole) {
  std::string photo(300000, '\0');
  // 300000 bytes with zeros and every byte value must come back byte for byte.
  for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>(i * 7 + (i >> 9));
  c_->InsertFromControls("DOC_ORDER_SERV_PHOTOS", {"ID", "NORMAL", "MD5_CHECKSUM"},
                         {5, Variant::FromBytes(photo), "abc"});
  c_->Commit();
  auto d = c_->Select("DOC_ORDER_SERV_PHOTOS", "ID", 5, {"NORMAL", "MD5_CHECKSUM"}, {});
  ASSERT_EQ(d->RecordCount(), 1);
  EXPECT_EQ(d->Fields(0).AsBytes(), photo);
}

TEST_F(DBConnection, AQueryOutlivingItsConnectionStaysSafe) {
  c_->ExecuteSQL("insert into T (ID) values (1)", {}, false);
  c_->Commit();
  auto d = c_->GiveMeResultSet("select ID from T");
  // Destroying the connection leaves the result set holding its fetched rows but no connection, so
  // reopening it raises EDatabaseError.
  c_.reset();
  EXPECT_EQ(d->Fields(0).AsLargeInt(), 1);  // fetched rows stay readable
  EXPECT_EQ(d->Connection(), nullptr);
  EXPECT_THROW(d->Open(), EDatabaseError);
}

}  // namespace
