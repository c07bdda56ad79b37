// The fetch and update guards at their boundaries, with the lines they send
// through DBDebugHook.
#include <gtest/gtest.h>

#include "db/TestDatabase.h"

namespace {

// Longer than the 63 characters the lines quote.
const std::string kFetchSql =
    "select N from GEN_ROWS(:p1) where N > 0 /* padding that makes it longer than the quote */";
// Table U holds IDs 1 to 501, so for :p1 up to 501 this update changes exactly :p1 rows; for
// example, :p1 = 51 adds 1 to V in 51 rows.
const std::string kUpdateSql =
    "update U set V = V + 1 where ID <= :p1 /* padding that makes it longer than the quote */";

// Each test gets a fresh database with the row generator GEN_ROWS(CNT), which yields 1..CNT, and
// the committed table U of 501 rows, each with V = 0.
class Guards : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = db_.Connect();
    c_->ExecuteSQLScript(
        "set term ^ ;\n"
        "create procedure GEN_ROWS (CNT integer) returns (N integer) as\n"
        "begin N = 0; while (N < CNT) do begin N = N + 1; suspend; end end^\n"
        "set term ; ^\n"
        "create table U (ID integer, V integer default 0);\n"
        "commit;\n"
        "insert into U (ID) select N from GEN_ROWS(501);\n"
        "commit;\n");
  }
  // The guard lines carry only the first 63 characters of the statement, so the expected lines are
  // built from this prefix.
  static std::string Quote(const std::string& sql) { return sql.substr(0, 63); }

  TTestDatabase db_;
  std::unique_ptr<TTestConnection> c_;
  // Collects the lines the guards report; each case calls Clear() first so that Lines() holds that
  // case's output only.
  THookRecorder hook_;
};

TEST_F(Guards, FetchWarnsAbove2000AndAbortsAbove20000) {
  // Each case gives the fetched row count, the lines expected for it and whether the fetch must
  // throw. The counts straddle the limits: 2000 gives no line, 2001 and 20000 give BIG, and 20001
  // gives HUGE and an abort.
  struct TCase {
    int rows;
    std::vector<std::string> lines;
    bool aborts;
  } cases[] = {
      {2000, {}, false},
      {2001, {"BIG DataSet 2001 records fetched - " + Quote(kFetchSql)}, false},
      {20000, {"BIG DataSet 20000 records fetched - " + Quote(kFetchSql)}, false},
      {20001, {"HUGE DataSet 20001 records fetched - " + Quote(kFetchSql)}, true},
  };
  for (const auto& c : cases) {
    hook_.Clear();
    if (c.aborts) {
      try {
        c_->GiveMeResultSet(kFetchSql, {c.rows});
        ADD_FAILURE() << c.rows << ": no abort";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Huge DataSet detected! Abort operation!");
      }
      // The aborted fetch must not leave its data set registered on the connection.
      EXPECT_EQ(c_->Connection()->DataSetCount(), 0);
    } else {
      auto d = c_->GiveMeResultSet(kFetchSql, {c.rows});
      EXPECT_EQ(d->RecordCount(), c.rows);
    }
    // In the abort case the HUGE line is still expected, so it is reported before the exception.
    EXPECT_EQ(hook_.Lines(), c.lines) << c.rows;
  }
}

// With the abort disabled, 25000 rows still arrive in full, and the HUGE and BIG lines both come,
// in that order.
TEST_F(Guards, DisabledFetchAbortReportsBothLinesUntilTheUnitOfWorkEnds) {
  for (bool commit : {true, false}) {
    hook_.Clear();
    c_->DisableHugeDatasetError();
    auto d = c_->GiveMeResultSet(kFetchSql, {25000});
    EXPECT_EQ(d->RecordCount(), 25000);
    d->Last();
    EXPECT_EQ(d->Fields(0).AsLargeInt(), 25000);
    EXPECT_EQ(hook_.Lines(), (std::vector<std::string>{
                                 "HUGE DataSet 25000 records fetched - " + Quote(kFetchSql),
                                 "BIG DataSet 25000 records fetched - " + Quote(kFetchSql)}));
    // The result set is released before the transaction ends.
    d.reset();
    if (commit)
      c_->Commit();
    else
      c_->Rollback();
    EXPECT_THROW(c_->GiveMeResultSet(kFetchSql, {25000}), Exception);
  }
}

// Each case runs the update once, so the rows with small IDs collect changes across the cases.
TEST_F(Guards, UpdateWarnsAbove50AndFailsAbove500AfterItRan) {
  struct TCase {
    int rows;
    const char* tag;  // expected line prefix, "" for none
  } cases[] = {{50, ""}, {51, "BIG"}, {500, "BIG"}, {501, "HUGE"}};
  for (const auto& c : cases) {
    hook_.Clear();
    if (std::string(c.tag) == "HUGE") {
      try {
        c_->ExecuteSQL(kUpdateSql, {c.rows}, false);
        ADD_FAILURE() << "no abort";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Huge Update detected! Abort operation!");
      }
    } else {
      // Below the limit, ExecuteSQL returns true and only the BIG line, if any, is reported.
      EXPECT_TRUE(c_->ExecuteSQL(kUpdateSql, {c.rows}, false));
    }
    std::vector<std::string> expected;
    if (*c.tag)
      expected.push_back(std::string(c.tag) + " Update " + std::to_string(c.rows) +
                         " rows affected - " + Quote(kUpdateSql));
    EXPECT_EQ(hook_.Lines(), expected) << c.rows;
  }
  // The aborted statement ran: its changes wait, uncommitted, in the update
  // transaction, and the rollback takes them away.
  EXPECT_TRUE(c_->IsUpdated());
  c_->EnforceWriteTransaction();
  // ID 1 is changed by all four cases (50, 51, 500, 501), so max(V) is 4, including the run that
  // threw.
  EXPECT_EQ(c_->FastSQLInt("select max(V) from U"), 4);
  c_->Rollback();
  EXPECT_EQ(c_->FastSQLInt("select max(V) from U"), 0);
}

// With true as the last argument, the 501-row update reports no line, yet a fetch above 20000
// under the same ForceWT still aborts and reports its single HUGE line.
TEST_F(Guards, ReadOnlyQueryUnderForceWTHasTheFetchGuardButNotTheUpdateGuard) {
  c_->EnforceWriteTransaction();
  EXPECT_TRUE(c_->ExecuteSQL(kUpdateSql, {501}, true));
  EXPECT_TRUE(hook_.Lines().empty());
  EXPECT_THROW(c_->GiveMeResultSet(kFetchSql, {20001}), Exception);
  EXPECT_EQ(hook_.Lines().size(), 1u);
  // All 501 rows were incremented once, so min(V) is 1; only a read of the update transaction sees
  // the change.
  EXPECT_EQ(c_->FastSQLInt("select min(V) from U"), 1);  // it ran in the update transaction
  c_->Rollback();
}

// With no hook set, a 100-row update, which is above the BIG limit of 50, still runs without
// error.
TEST_F(Guards, ScriptsAndUnsetHookCarryOn) {
  DBDebugHook = nullptr;
  c_->ExecuteSQL(kUpdateSql, {100}, false);                  // the BIG line has nowhere to go
  EXPECT_TRUE(c_->ExecuteSQLScript("update U set V = 0;"));  // scripts are not guarded
  // Discards both the guarded update and the script.
  c_->Rollback();
}

}  // namespace
