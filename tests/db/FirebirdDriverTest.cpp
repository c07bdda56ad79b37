// The Firebird binding on a real server: connection strings, transaction
// blocks, parameter descriptions, value round trips of every column type,
// blobs, character sets and the two transactions of one attachment.
#include <gtest/gtest.h>

#include "db/TestDatabase.h"
#include "db/firebird/FbDriver.h"

namespace {

using db::TConnectParams;
using db::TTrSlot;

TEST(FbConnectString, ProtocolsMapToClientTexts) {
  struct TCase {
    const char* protocol;
    const char* server;
    int port;
    const char* database;
    const char* expected;
  } cases[] = {
      {"TCP", "127.0.0.1", 3050, "/srv/db.fdb", "inet://127.0.0.1:3050//srv/db.fdb"},
      {"tcp", "db-host", 0, "employee", "inet://db-host/employee"},
      {"", "db-host", 3051, "C:\\base\\main.fdb", "inet://db-host:3051/C:\\base\\main.fdb"},
      {"TCP", "", 3050, "/srv/db.fdb", "/srv/db.fdb"},
      {"Local", "db-host", 3050, "/srv/db.fdb", "/srv/db.fdb"},
  };
  for (const auto& c : cases) {
    TConnectParams p;
    p.Protocol = c.protocol;
    p.Server = c.server;
    p.Port = c.port;
    p.Database = c.database;
    EXPECT_EQ(db::firebird::FbConnectString(p), c.expected) << c.protocol << " " << c.server;
  }
  TConnectParams odd;
  odd.Protocol = "SPX";
  odd.Server = "h";
  // A protocol the code does not know is refused when a server is given.
  EXPECT_THROW(db::firebird::FbConnectString(odd), EDatabaseError);
}

// The address the connect time-out's probe tries must be the one the client
// library connects to; a local path or an alias has none.
TEST(FbTcpEndpoint, AddressOfEveryKindOfTarget) {
  struct TCase {
    const char* protocol;
    const char* server;
    int port;
    const char* database;
    const char* host;  // nullptr: no TCP end point
    int expected_port;
  } cases[] = {
      {"TCP", "127.0.0.1", 3051, "/srv/db.fdb", "127.0.0.1", 3051},
      {"", "db-host", 0, "employee", "db-host", 3050},
      {"Local", "", 0, "inet://10.1.2.3:3052//srv/db.fdb", "10.1.2.3", 3052},
      {"", "", 0, "INET://db-host/employee", "db-host", 3050},
      {"TCP", "", 0, "db-host/3053:/srv/db.fdb", "db-host", 3053},
      {"Local", "", 0, "db-host:C:\\base\\main.fdb", "db-host", 3050},
      {"Local", "", 0, "/srv/db.fdb", nullptr, 0},
      {"Local", "", 0, "C:\\base\\main.fdb", nullptr, 0},
      {"Local", "", 0, "employee", nullptr, 0},
      {"Local", "", 0, "xnet://employee", nullptr, 0},
      {"Local", "", 0, "db-host/30x:/srv/db.fdb", nullptr, 0},
      {"SPX", "db-host", 0, "/srv/db.fdb", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.protocol) + " " + c.server + " " + c.database);
    TConnectParams p;
    p.Protocol = c.protocol;
    p.Server = c.server;
    p.Port = c.port;
    p.Database = c.database;
    std::string host;
    int port = 0;
    // The return value says whether an end point exists; host and port are checked only when it
    // does.
    ASSERT_EQ(db::firebird::FbTcpEndpoint(p, host, port), c.host != nullptr);
    if (!c.host) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.expected_port);
  }
}

// ReadOnly alone, a custom parameter text and a short text each give one fixed item list; an
// unknown item or a lock timeout that is not a number is refused, not skipped.
TEST(FbTransactionItems, ModesAndWaitParams) {
  using V = std::vector<unsigned char>;
  db::TTransactionOptions ro;
  ro.ReadOnly = true;
  EXPECT_EQ(db::firebird::FbTransactionItems(ro), (V{8, 15, 17, 7}));
  db::TTransactionOptions wait;
  wait.Isolation = db::TIsolationLevel::Custom;
  wait.Params = "isc_tpb_lock_timeout=5;isc_tpb_read_committed;isc_tpb_rec_version;isc_tpb_wait";
  EXPECT_EQ(db::firebird::FbTransactionItems(wait), (V{9, 21, 4, 5, 0, 0, 0, 15, 17, 6}));
  wait.Params = "read, wait";
  wait.ReadOnly = false;  // the text's own mode wins
  EXPECT_EQ(db::firebird::FbTransactionItems(wait), (V{8, 6}));
  wait.Params = "isc_tpb_wait;isc_tpb_sometimes";
  EXPECT_THROW(db::firebird::FbTransactionItems(wait), EDatabaseError);
  wait.Params = "isc_tpb_lock_timeout=soon";
  EXPECT_THROW(db::firebird::FbTransactionItems(wait), EDatabaseError);
}

// Open connects through the factory registered as InterBase with a chosen character set, Exec and
// Rows prepare and run one statement on a transaction slot, and Start opens that slot's
// transaction, read-only for the Read slot.
class FbDriver : public ::testing::Test {
 protected:
  std::unique_ptr<db::IDriverConnection> Open(const std::string& charset = "UTF8") {
    auto c = db::FindDriverFactory("InterBase")();
    c->Connect(db_.Params(charset));
    return c;
  }
  static void Exec(db::IDriverConnection& c, TTrSlot slot, const std::string& sql,
                   std::vector<Variant> params = {}) {
    auto st = c.Prepare(sql);
    st->Execute(slot, params);
  }
  static db::TRowSet Rows(db::IDriverConnection& c, TTrSlot slot, const std::string& sql,
                          std::vector<Variant> params = {}) {
    auto st = c.Prepare(sql);
    st->Execute(slot, params);
    db::TRowSet rows;
    // Fetch is called in batches of up to 100 until it returns 0; the gathered rows are returned.
    while (st->Fetch(rows, 100) > 0) {
    }
    return rows;
  }
  static void Start(db::IDriverConnection& c, TTrSlot slot) {
    db::TTransactionOptions o;
    o.ReadOnly = slot == TTrSlot::Read;
    c.StartTransaction(slot, o);
  }

  // gtest makes a new fixture object, and so a new TTestDatabase, for each test.
  TTestDatabase db_;
};

// Sizes are counted in characters: OPTION_NAME reports 100 under each of the three character sets,
// and the integer parameter reports 0.
TEST_F(FbDriver, DescribesParametersWithDeclaredSizeInCharacters) {
  for (const char* cs : {"UTF8", "WIN1251", "NONE"}) {
    auto c = Open(cs);
    auto st = c->Prepare(
        "select 1 from OPTIONS where OPTION_NAME = ? and TABLE_NAME = ? and VALUE_TYPE = ? "
        "and DEFAULT_STR = ? and DEFAULT_DATE = ?");
    const auto& p = st->InputParams();
    ASSERT_EQ(p.size(), 5u) << cs;
    EXPECT_EQ(p[0].Size, 100) << cs;
    EXPECT_EQ(p[0].Kind, VarType::Text);
    EXPECT_EQ(p[1].Size, 50) << cs;
    EXPECT_EQ(p[2].Size, 0) << cs;
    EXPECT_EQ(p[2].Kind, VarType::Int32);
    EXPECT_EQ(p[3].Size, 1000) << cs;
    EXPECT_EQ(p[4].Kind, VarType::DateTime);
    EXPECT_TRUE(st->Columns().size() == 1 && st->Columns()[0].Kind == VarType::Int32);
  }
}

TEST_F(FbDriver, EveryColumnTypeRoundTrips) {
  auto c = Open();
  Start(*c, TTrSlot::Update);
  c->ExecuteImmediate(TTrSlot::Update,
                      "create table ALLTYPES (SM smallint, I integer, BI bigint, "
                      "N numeric(10,2), D double precision, F float, DT date, TM time, "
                      "TS timestamp, B boolean, C char(5), VC varchar(20), "
                      "OC char(4) character set octets, TB blob sub_type text, "
                      "BB blob sub_type binary)");
  // The create is committed before the inserts, which then run in a new transaction against the
  // finished table.
  c->Commit(TTrSlot::Update);
  Start(*c, TTrSlot::Update);
  const TDateTime ts = TDateTime::Encode(2023, 4, 5, 6, 7, 8, 900);
  const std::string bin("\0\x01\xFFzz", 5);
  const std::string big_text(100000, 'w');
  // Values follow the column order SM, I, BI, N, D, F, DT, TM, TS, B, C, VC, OC, TB, BB; FromBytes
  // marks the octets and binary blob values as bytes.
  const std::vector<Variant> values = {Variant(-12),
                                       Variant(123456789),
                                       Variant(std::int64_t{1} << 40),
                                       Variant(1234.56),
                                       Variant(0.125),
                                       Variant(2.5),
                                       Variant(TDateTime::Encode(1850, 1, 2)),
                                       Variant(TDateTime{0.75}),
                                       Variant(ts),
                                       Variant(true),
                                       Variant("ab"),
                                       Variant("Привет"),
                                       Variant::FromBytes(std::string("\0\1\2\3", 4)),
                                       Variant(big_text),
                                       Variant::FromBytes(bin)};
  Exec(*c, TTrSlot::Update, "insert into ALLTYPES values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", values);
  Exec(*c, TTrSlot::Update, "insert into ALLTYPES (I) values (?)", {Variant::Null()});
  const db::TRowSet r = Rows(*c, TTrSlot::Update, "select * from ALLTYPES order by I nulls last");
  ASSERT_EQ(r.RowCount(), 2u);
  EXPECT_EQ(r.Get(0, 0), Variant(-12));
  EXPECT_EQ(r.Get(0, 1), Variant(123456789));
  // 1 << 40 = 1099511627776 does not fit in 32 bits, so the bigint must come back as a 64-bit
  // value.
  EXPECT_EQ(r.Get(0, 2), Variant::FromInt64(std::int64_t{1} << 40));
  EXPECT_DOUBLE_EQ(r.AsDouble(0, 3), 1234.56);
  EXPECT_DOUBLE_EQ(r.AsDouble(0, 4), 0.125);
  EXPECT_DOUBLE_EQ(r.AsDouble(0, 5), 2.5);
  EXPECT_EQ(r.AsDateTime(0, 6).ToString(), "1850-01-02");
  // A time has no date part: 0.75 of a day is 18:00, shown on day zero, 1899-12-30.
  EXPECT_EQ(r.AsDateTime(0, 7).ToString(), "1899-12-30 18:00:00");
  // Exact equality: the 900 milliseconds of ts survive the round trip.
  EXPECT_EQ(r.AsDateTime(0, 8), ts);
  EXPECT_EQ(r.Get(0, 9), Variant(true));
  EXPECT_EQ(r.Get(0, 10), Variant("ab"));  // fixed CHAR comes back without its padding
  EXPECT_EQ(r.Get(0, 11), Variant("Привет"));
  EXPECT_EQ(r.Get(0, 12), Variant::FromBytes(std::string("\0\1\2\3", 4)));
  EXPECT_EQ(r.AsString(0, 13), big_text);
  EXPECT_EQ(r.Get(0, 14), Variant::FromBytes(bin));
  // Every column of the null row, CHAR and blobs included, reads back as null.
  for (size_t col = 0; col < r.ColumnCount(); ++col) EXPECT_TRUE(r.IsNull(1, col)) << col;
  // Drops the rows; only the committed table remains.
  c->Rollback(TTrSlot::Update);
}

TEST_F(FbDriver, WrongValuesAreRefusedNotMangled) {
  auto c = Open();
  Start(*c, TTrSlot::Update);
  auto st = c->Prepare("insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values (?,?,?)");
  // Text that does not fit the column, a number that is none, a smallint
  // overflow: errors, not silent truncation.
  EXPECT_THROW(st->Execute(TTrSlot::Update, std::vector<Variant>{std::string(101, 'x'), "ARM", 1}),
               EDatabaseError);
  // A value that cannot become a number fails as a variant cast, a different exception class from
  // the refusals around it.
  EXPECT_THROW(st->Execute(TTrSlot::Update, std::vector<Variant>{"A", "ARM", "eight"}),
               EVariantTypeCastError);
  // 70000 is refused with EDatabaseError rather than cut to fit.
  EXPECT_THROW(st->Execute(TTrSlot::Update, std::vector<Variant>{"A", "ARM", 70000}),
               EDatabaseError);
  // The text "5" is taken for the numeric parameter and the insert adds one row.
  st->Execute(TTrSlot::Update, std::vector<Variant>{"A", "ARM", "5"});
  EXPECT_EQ(st->RowsAffected(), 1);
  c->Rollback(TTrSlot::Update);
}

// The same text goes in through a WIN1251 attachment to a varchar and to PREPARED, then is read
// back through WIN1251 and again through UTF8, so a wrong conversion either way shows as changed
// text.
TEST_F(FbDriver, Win1251ConnectionConvertsTextBothWays) {
  const std::string text = "Ёлка, щётка и «кавычки» — 100%";
  {
    auto w = Open("WIN1251");
    Start(*w, TTrSlot::Update);
    Exec(*w, TTrSlot::Update,
         "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE, DEFAULT_STR) values "
         "(?, 'Группа', 1, ?)",
         {"Имя", text});
    Exec(*w, TTrSlot::Update, "insert into MST_META_CHANGES (SEQ_ID, PREPARED) values (1, ?)",
         {text});
    // Committed before the read transaction starts, so the Read slot and the later UTF8 attachment
    // both see the rows.
    w->Commit(TTrSlot::Update);
    Start(*w, TTrSlot::Read);
    const auto r = Rows(*w, TTrSlot::Read,
                        "select OPTION_NAME, TABLE_NAME, DEFAULT_STR, (select PREPARED from "
                        "MST_META_CHANGES) from OPTIONS");
    ASSERT_EQ(r.RowCount(), 1u);
    EXPECT_EQ(r.AsString(0, 0), "Имя");
    EXPECT_EQ(r.AsString(0, 1), "Группа");
    EXPECT_EQ(r.AsString(0, 2), text);
    EXPECT_EQ(r.AsString(0, 3), text);
    // A character WIN1251 does not have is refused, not replaced.
    Start(*w, TTrSlot::Update);
    // Refused with EDatabaseError rather than stored with replacement characters.
    EXPECT_THROW(Exec(*w, TTrSlot::Update, "update OPTIONS set DEFAULT_STR = ?", {"漢字"}),
                 EDatabaseError);
    w->Rollback(TTrSlot::Update);
  }
  // A UTF8 attachment reading the same text shows it was stored converted, not as WIN1251 bytes.
  auto u = Open("UTF8");
  Start(*u, TTrSlot::Read);
  const auto r = Rows(*u, TTrSlot::Read,
                      "select DEFAULT_STR, (select PREPARED from MST_META_CHANGES) from OPTIONS "
                      "where OPTION_NAME = 'Имя'");
  ASSERT_EQ(r.RowCount(), 1u);
  EXPECT_EQ(r.AsString(0, 0), text);
  EXPECT_EQ(r.AsString(0, 1), text);
}

// Each slot holds one transaction at a time on the same attachment; starting Read a second time is
// refused.
TEST_F(FbDriver, TwoTransactionsOnOneAttachment) {
  auto c = Open();
  Start(*c, TTrSlot::Update);
  Start(*c, TTrSlot::Read);
  EXPECT_THROW(Start(*c, TTrSlot::Read), EDatabaseError);
  Exec(*c, TTrSlot::Update, "insert into CUR_DEP values (7)");
  const std::string count = "select count(*) from CUR_DEP";
  // The database starts with one row in CUR_DEP, as these counts show: the update transaction sees
  // its own insert (2), the read one does not yet (1).
  EXPECT_EQ(Rows(*c, TTrSlot::Update, count).AsInt64(0, 0), 2);
  EXPECT_EQ(Rows(*c, TTrSlot::Read, count).AsInt64(0, 0), 1);
  // The read transaction is read-only.
  EXPECT_THROW(Exec(*c, TTrSlot::Read, "insert into CUR_DEP values (8)"), EDBServerError);
  c->Commit(TTrSlot::Update);
  EXPECT_FALSE(c->InTransaction(TTrSlot::Update));
  // The read transaction, still open, now sees 2, so it reads committed data rather than a
  // snapshot.
  EXPECT_EQ(Rows(*c, TTrSlot::Read, count).AsInt64(0, 0), 2);  // read committed
  // Ended and started again (the server-side transaction may be reused): still
  // read-only, still seeing what others commit in between.
  c->Rollback(TTrSlot::Read);
  EXPECT_FALSE(c->InTransaction(TTrSlot::Read));
  {
    auto other = Open();
    Start(*other, TTrSlot::Update);
    Exec(*other, TTrSlot::Update, "insert into CUR_DEP values (9)");
    other->Commit(TTrSlot::Update);
  }
  // The restarted read transaction sees the other attachment's row (3) and still refuses writes.
  Start(*c, TTrSlot::Read);
  EXPECT_EQ(Rows(*c, TTrSlot::Read, count).AsInt64(0, 0), 3);
  EXPECT_THROW(Exec(*c, TTrSlot::Read, "insert into CUR_DEP values (8)"), EDBServerError);
  // With no update transaction open, both Commit and statements on the Update slot are refused.
  EXPECT_THROW(c->Commit(TTrSlot::Update), EDatabaseError);
  EXPECT_THROW(Exec(*c, TTrSlot::Update, "delete from CUR_DEP"), EDatabaseError);
  // Transaction control goes through the calls, never through statements.
  EXPECT_THROW(c->Prepare("commit"), EDatabaseError);
}

// Each execution of MST_META_CHANGES_I yields one row with the next SEQ_ID, 1 then 2, and a second
// Fetch returns 0.
TEST_F(FbDriver, SelectableProcedureAndExecutedRowsAndAffectedCounts) {
  auto c = Open();
  Start(*c, TTrSlot::Update);
  auto st = c->Prepare("select SEQ_ID from MST_META_CHANGES_I(?, 0, 1)");
  EXPECT_TRUE(st->HasCursor());
  for (int i = 1; i <= 2; ++i) {
    st->Execute(TTrSlot::Update, std::vector<Variant>{"SCRIPTS"});
    db::TRowSet r;
    EXPECT_EQ(st->Fetch(r, 10), 1u);
    EXPECT_EQ(st->Fetch(r, 10), 0u);
    EXPECT_EQ(r.AsInt64(0, 0), i);
  }
  auto up = c->Prepare("update MST_META_CHANGES set PREPARED = ? where SEQ_ID <= ?");
  up->Execute(TTrSlot::Update, std::vector<Variant>{"x", 2});
  // Both rows with SEQ_ID up to 2 are changed, so RowsAffected is 2.
  EXPECT_EQ(up->RowsAffected(), 2);
  auto ret = c->Prepare("insert into CUR_DEP values (?) returning DEP_ID * 2");
  // An insert with returning has no cursor yet still hands its single row to Fetch: 21 * 2 = 42,
  // with one row affected.
  EXPECT_FALSE(ret->HasCursor());
  ret->Execute(TTrSlot::Update, std::vector<Variant>{21});
  db::TRowSet r;
  EXPECT_EQ(ret->Fetch(r, 10), 1u);
  EXPECT_EQ(r.AsInt64(0, 0), 42);
  EXPECT_EQ(ret->RowsAffected(), 1);
  c->Rollback(TTrSlot::Update);
}

// Connection failures raise EDBServerError with the server's text; the failed connect leaves the
// connection closed, and the same object is used for the second attempt.
TEST_F(FbDriver, WrongPasswordAndMissingDatabaseRaiseTheServersText) {
  TConnectParams p = db_.Params();
  p.Password = "not-the-password";
  auto c = db::FindDriverFactory("InterBase")();
  try {
    c->Connect(p);
    FAIL() << "connected with a wrong password";
  } catch (const EDBServerError& e) {
    EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c->Connected());
  p = db_.Params();
  // The path ends in .missing, so finding that suffix in the message shows the server named the
  // file.
  p.Database = db_.Path() + ".missing";
  try {
    c->Connect(p);
    FAIL() << "connected to a missing database";
  } catch (const EDBServerError& e) {
    EXPECT_NE(std::string(e.what()).find(".missing"), std::string::npos) << e.what();
  }
}

}  // namespace
