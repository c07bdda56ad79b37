// The ctSphinx connection kind against a private MariaDB on 127.0.0.1:9312
// (fixture "sphinx", rows from sphinx-seed.sql), and the text rules of its
// binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ConnectionsPoolUnit.h"
#include "db/mysql/MySqlClientLibrary.h"
#include "db/mysql/MySqlText.h"

namespace {

// ---- the text rules (no server) ----

struct TPlaceholderCase {
  const char* sql;
  // Byte offsets of the '?' marks that count as parameters, in order; for "select ? , ?" they are
  // 7, just after the seven characters "select ", and 11.
  std::vector<std::size_t> offsets;
};

// Each case hides a '?' in a place the scanner must skip: single, double or backtick quotes, a
// quote doubled or escaped by a backslash, a line comment opened by "-- " or "#" and closed by the
// newline, and a block comment.
TEST(SphinxText, PlaceholdersOutsideLiteralsAndComments) {
  const TPlaceholderCase cases[] = {
      {"select ? , ?", {7, 11}},
      {"select '?', \"?\", `a?` from t where x = ?", {39}},
      {"select 'it''s ?' , 'a\\'?' , ?", {28}},
      {"select 1 -- ?\n, ?", {16}},
      {"select 1 # ?\n, ?", {15}},
      {"select 1 /* ? */ + ?", {19}},
      {"select 1--?", {10}},  // "--" without a blank is two minus signs
  };
  // Streaming the SQL names the failing case in the output.
  for (const auto& c : cases) EXPECT_EQ(db::mysql::FindPlaceholders(c.sql), c.offsets) << c.sql;
}

TEST(SphinxText, LiteralsOfEveryKind) {
  auto escape = [](std::string_view s) {
    std::string out;
    for (char ch : s) {
      if (ch == '\'' || ch == '\\') out += '\\';
      out += ch;
    }
    return out;
  };
  // An unassigned Variant and an explicit null both become the bare word NULL.
  EXPECT_EQ(db::mysql::FormatLiteral(Variant(), escape), "NULL");
  EXPECT_EQ(db::mysql::FormatLiteral(Variant::Null(), escape), "NULL");
  EXPECT_EQ(db::mysql::FormatLiteral(Variant(true), escape), "1");
  // A value past the 32-bit range keeps all its digits.
  EXPECT_EQ(db::mysql::FormatLiteral(Variant::FromInt64(-9000000000LL), escape), "-9000000000");
  EXPECT_EQ(db::mysql::FormatLiteral(Variant(0.1), escape), "0.1");
  EXPECT_EQ(db::mysql::FormatLiteral(Variant("it's"), escape), "'it\\'s'");
  // The string is built with an explicit length of 2 because a plain C string would end at the
  // zero byte; bytes come out as an X'..' literal with upper-case hex digits.
  EXPECT_EQ(db::mysql::FormatLiteral(Variant::FromBytes(std::string("\x00\xff", 2)), escape),
            "X'00FF'");
  // The 123 milliseconds appear as a three-digit fraction inside the quotes.
  EXPECT_EQ(db::mysql::FormatLiteral(Variant(TDateTime::Encode(2024, 5, 6, 7, 8, 9, 123)), escape),
            "'2024-05-06 07:08:09.123'");
  // An infinite double has no literal form here, so formatting it raises.
  EXPECT_THROW(db::mysql::FormatLiteral(Variant(1.0 / 0.0), escape), EDatabaseError);
  const std::vector<Variant> one{Variant(1)};
  // Two placeholders are found but only one value is given, so binding raises.
  EXPECT_THROW(db::mysql::BindLiterals("select ?, ?", db::mysql::FindPlaceholders("select ?, ?"),
                                       one, escape),
               EDatabaseError);
}

// A date or number cell is taken as such only for text of its form; any
// other text stays text instead of turning into a null or a wrong moment.
TEST(SphinxText, CellsReadAsTheirKindOnlyInTheirForm) {
  // kind is the declared column type, text the cell as the server sends it, and expected the kind
  // of the stored value; the all-zero date reads as null and an hour count above 24 still reads as
  // a time, while a sign, a stray letter, an exponent or a seventh fractional digit keeps the cell
  // as text.
  struct Case {
    VarType kind;
    const char* text;
    VarType expected;
  } cases[] = {
      {VarType::DateTime, "2024-02-29 13:45:01.250", VarType::DateTime},
      {VarType::DateTime, "0000-00-00 00:00:00", VarType::Null},
      {VarType::DateTime, "838:59:59.5", VarType::DateTime},
      {VarType::DateTime, "2024--1-01", VarType::Text},
      {VarType::DateTime, "2024-01-01 -1:00:00", VarType::Text},
      {VarType::DateTime, "2024-01-01 00:00:00.12x", VarType::Text},
      {VarType::DateTime, "00:00:00.1e5", VarType::Text},
      {VarType::DateTime, "1:-1:00", VarType::Text},
      {VarType::DateTime, "0:00:00.123456", VarType::DateTime},
      {VarType::DateTime, "0:00:00.1234567", VarType::Text},
      {VarType::Int64, "-12", VarType::Int64},
      {VarType::Int64, "+12", VarType::Text},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh one-row, one-cell set, so Kind(0, 0) reads just the cell added.
    db::TRowSet rows;
    rows.BeginRow();
    db::mysql::AddCell(rows, c.kind, c.text);
    rows.EndRow();
    EXPECT_EQ(rows.Kind(0, 0), c.expected) << c.text;
  }
}

// ---- the client library, loaded on the first connection ----

TEST(SphinxClientLibrary, FilesThatCannotServeAreNamedWithTheReason) {
  // A library path, and a fragment that its error message must contain.
  struct TCase {
    std::string file;
    const char* reason;
  } cases[] = {
      {"/nonexistent/libmariadb.so.3", "No such file or directory"},
      {"libc.so.6", "it is not a MariaDB client library"},
  };
  // Both files must fail to load; a load that returns fails the test.
  for (const auto& c : cases) {
    try {
      db::mysql::LoadMySqlClient(c.file);
      ADD_FAILURE() << c.file << " was accepted";
    } catch (const EClientLibraryError& e) {
      const std::string msg = e.what();
      // rfind from position 0 matches only at the start, so this checks that the message begins
      // with the fixed prefix naming the file.
      EXPECT_EQ(msg.rfind("Cannot load client library \"" + c.file + "\": ", 0), 0u) << msg;
      EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
    }
  }
  // The real one is loaded once and shared.
  EXPECT_EQ(&db::mysql::LoadMySqlClient(""),
            &db::mysql::LoadMySqlClient(db::mysql::kDefaultClientLibrary));
}

// ---- the connection kind against the private server ----

class SphinxConnection : public ::testing::Test {
 protected:
  // A fresh pool before and after each test keeps a connection lent in one test from being counted
  // or reused in the next.
  void SetUp() override { TConnectionsPool::ReCreateConnectionPool(); }
  void TearDown() override { TConnectionsPool::ReCreateConnectionPool(); }
};

TEST_F(SphinxConnection, ReadsTypedRowsWithBoundParameters) {
  TBorrowedConnection con(ctSphinx, true);
  ASSERT_TRUE(con);
  // A ctSphinx connection reports the MySQL provider and has no update transaction.
  EXPECT_EQ(con->CvnConnectionType(), ctSphinx);
  EXPECT_EQ(con->Connection()->ProviderName, "MySQL");
  EXPECT_EQ(con->UpdateTransaction(), nullptr);

  // The seed holds three rows.
  EXPECT_EQ(con->FastSQLInt("select count(*) from oxbrin_sphinx.docs"), 3);
  // A text with a quote, a backslash and a question mark must reach the
  // server as one literal.
  const std::string tricky = "it's a \\ \"quoted\" ? text";
  // :p1 and :p2 take the list's values in order.
  auto ds = con->GiveMeResultSet(
      "select id, title, weight, created, body, hits from oxbrin_sphinx.docs "
      "where id = :p1 or title = :p2 order by id",
      {Variant(1), Variant(tricky)});
  // Row 1 and the row whose title equals the tricky text, ordered by id.
  ASSERT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->Fields(0).AsLargeInt(), 1);
  // Non-ASCII UTF-8 text comes back unchanged.
  EXPECT_EQ(ds->Fields(1).AsString(), "Заказ номер один");
  EXPECT_DOUBLE_EQ(ds->Fields(2).AsFloat(), 1.5);
  EXPECT_EQ(ds->Fields(3).AsVariant(), Variant(TDateTime::Encode(2024, 5, 6, 7, 8, 9, 123)));
  // The binary body, zero byte included, reads back as a bytes value.
  EXPECT_EQ(ds->Fields(4).AsVariant(), Variant::FromBytes(std::string("\x00\xff", 2)));
  EXPECT_TRUE(ds->Fields(5).IsNull());
  ds->Next();
  EXPECT_EQ(ds->Fields(1).AsString(), tricky);
  EXPECT_EQ(ds->Fields(5).AsInteger(), 42);
  // The result set is dropped before the next queries on the same connection.
  ds.reset();

  // A row whose value is NULL gives a null variant, while no row at all gives an unassigned one.
  EXPECT_TRUE(con->FastSQLVal("select hits from oxbrin_sphinx.docs where id = 1").IsNull());
  EXPECT_TRUE(con->FastSQLVal("select hits from oxbrin_sphinx.docs where id = 99").IsUnassigned());
  try {
    con->FastSQLInt("select * from oxbrin_sphinx.missing");
    ADD_FAILURE() << "a missing table must raise";
  } catch (const EDBServerError& e) {
    // The server's error number and a message naming the table come through on EDBServerError.
    EXPECT_EQ(e.ErrorCode, 1146);
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
  }
  // The failed statement leaves the connection online.
  EXPECT_TRUE(con->CheckOnline());
}

TEST_F(SphinxConnection, RefusesEveryUpdateOperationAndStaysUsable) {
  TBorrowedConnection con(ctSphinx, true);
  ASSERT_TRUE(con);
  const std::string insert = "insert into oxbrin_sphinx.docs (id, title) values (10, 'x')";
  // Passes only when the call raises EDatabaseError whose message names the missing update
  // transaction; an exception of an unrelated type escapes and fails the test.
  auto expect_refused = [&](const char* what, auto&& call) {
    try {
      call();
      ADD_FAILURE() << what << " must be refused";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("no update transaction"), std::string::npos)
          << what << ": " << e.what();
    }
  };
  expect_refused("a statement for writing", [&] { con->ExecuteSQL(insert, {}, false); });
  expect_refused("a script", [&] { con->ExecuteSQLScript(insert + ";"); });
  // While a write transaction is enforced, even a plain select is refused.
  con->EnforceWriteTransaction();
  expect_refused("a read under ForceWT", [&] { con->FastSQLInt("select 1"); });
  con->DeforceWriteTransaction();
  // None of the refused calls left the connection marked as updated.
  EXPECT_FALSE(con->IsUpdated());
  // The driver itself refuses the update slot as well.
  db::IDriverConnection* driver = con->Connection()->Driver();
  ASSERT_NE(driver, nullptr);
  expect_refused("the update slot",
                 [&] { driver->StartTransaction(db::TTrSlot::Update, db::TTransactionOptions{}); });
  expect_refused("a statement in the update slot",
                 [&] { driver->ExecuteImmediate(db::TTrSlot::Update, insert); });

  con->Commit();  // nothing to commit: only the switches are reset
  // The insert never ran, so there are still three rows.
  EXPECT_EQ(con->FastSQLInt("select count(*) from oxbrin_sphinx.docs"), 3);
}

TEST_F(SphinxConnection, GivenBackAndLentAgainAsTheSameConnection) {
  TDBConnection* first = nullptr;
  {
    TBorrowedConnection con(ctSphinx, true);
    ASSERT_TRUE(con);
    // The raw pointer is kept only to compare identity after the connection is given back.
    first = con.get();
    EXPECT_EQ(con->FastSQLInt("select 2"), 2);
  }
  // Leaving the scope returned the connection; the pool, recreated empty in SetUp, now holds
  // exactly this one free.
  EXPECT_EQ(TConnectionsPool::FreeCount(), 1u);
  TBorrowedConnection again(ctSphinx, true);
  // The pool lends the same object again instead of opening a new one.
  EXPECT_EQ(again.get(), first);
  EXPECT_TRUE(again->CheckOnline());
}

}  // namespace
