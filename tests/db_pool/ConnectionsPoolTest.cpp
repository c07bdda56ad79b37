// TConnectionsPool against real databases on private Firebird servers.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/ConnectionsPoolUnit.h"
#include "db/TestDatabase.h"
#include "log/LogTestSupport.h"
#include "log/LogUnit.h"
#include "log/LogUnitEx.h"
#include "platform/ProgramFolder.h"

namespace {

TMyConnectionParams PoolParams(const TTestServer& server, const std::string& path) {
  TMyConnectionParams p;
  p.Database = path;
  p.Protocol = "TCPIP";
  p.Server = server.Host;
  p.Port = std::to_string(server.Port);
  p.CharacterSet = "UTF8";
  p.PageSize = "16384";
  p.UserName = server.User;
  p.Password = server.Password;
  return p;
}

// User attachments to the database of con, con's own included.
std::int64_t UserAttachments(TDBConnection& con) {
  return con.FastSQLInt("select count(*) from mon$attachments where mon$system_flag = 0");
}

// One database on the fixture's server for the whole suite; every test
// starts from a fresh pool pointed at it.
class ConnectionsPool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TTestDatabase(SharedTestServer(), false);
    auto c = db_->Connect();
    c->ExecuteSQLScript("create table POOL_T (ID integer)");
    c->Commit();
  }
  static void TearDownTestSuite() {
    TConnectionsPool::ReCreateConnectionPool();
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override {
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams(PoolParams(SharedTestServer(), db_->Path()));
  }
  void TearDown() override {
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams({});
  }
  static TTestDatabase* db_;
};
TTestDatabase* ConnectionsPool::db_ = nullptr;

TEST_F(ConnectionsPool, LendsEachConnectionOnceAndTheFirstGivenBackFirst) {
  TDBConnection* a = TConnectionsPool::GetFreeConnection(true, ctFB);
  TDBConnection* b = TConnectionsPool::GetFreeConnection(true, ctFB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(TConnectionsPool::BusyCount(), 2u);
  EXPECT_EQ(a->FastSQLInt("select 1 from rdb$database"), 1);

  // Work left uncommitted is rolled back when the connection comes back.
  a->ExecuteSQL("insert into POOL_T values (:p1)", {Variant(7)}, false);
  EXPECT_TRUE(a->IsUpdated());

  TConnectionsPool::ReleaseConnection(a, "");
  TConnectionsPool::ReleaseConnection(b, "");
  EXPECT_EQ(TConnectionsPool::BusyCount(), 0u);
  EXPECT_EQ(TConnectionsPool::FreeCount(), 2u);

  TDBConnection* c = TConnectionsPool::GetFreeConnection(true, ctFB);
  EXPECT_EQ(c, a);
  EXPECT_FALSE(c->IsUpdated());
  EXPECT_EQ(c->FastSQLInt("select count(*) from POOL_T"), 0);

  // nullptr and a second give-back change nothing.
  TConnectionsPool::ReleaseConnection(nullptr, "");
  TConnectionsPool::ReleaseConnection(c, "");
  TConnectionsPool::ReleaseConnection(c, "");
  EXPECT_EQ(TConnectionsPool::FreeCount(), 2u);
  TDBConnection* d = TConnectionsPool::GetFreeConnection(true, ctFB);
  TDBConnection* e = TConnectionsPool::GetFreeConnection(true, ctFB);
  EXPECT_EQ(d, b);
  EXPECT_EQ(e, a);
  TConnectionsPool::ReleaseConnection(d, "");
  TConnectionsPool::ReleaseConnection(e, "");
}

TEST_F(ConnectionsPool, LeakedResultSetIsReportedOnceAndTheConnectionIsKept) {
  TempDir dir;
  platform::ManualClock clock{platform::FromLocal({2024, 3, 5, 8, 30, 0, 5})};
  platform::ScopedClock scoped{&clock};
  platform::SetProgramFolder(dir.path());
  TLog::StartLog();

  TDBConnection* con = TConnectionsPool::GetFreeConnection(true, ctFB);
  ASSERT_NE(con, nullptr);
  auto ds = con->GiveMeResultSet("select 1 as ONE, 'x' as TWO from rdb$database");
  TConnectionsPool::ReleaseConnection(con, "photo batch");
  EXPECT_EQ(TConnectionsPool::FreeCount(), 1u);
  EXPECT_EQ(ds->Fields(1).AsString(), "x");  // the pool neither closes nor frees it

  ASSERT_TRUE(WaitFor([] { return TLog::Instance()->LinesWritten() >= 1; }));
  const std::vector<std::string> lines =
      ReadLogLines(DayFile(dir.path() + "/Logs/", ErrorLogName, 2024, 3, 5));
  const std::vector<std::string> expected{
      "05.03.2024 08:30:00:005 " + ThreadPrefix() +
          "Raised exception EReleaseConnection with message: ReleaseConnection.DataSetCount: 1, "
          "Context: \"photo batch\", Fields: ONE;TWO",
      "ExtraInfo:", "photo batch"};
  EXPECT_EQ(lines, expected);

  ds.reset();
  TLog::Shutdown();
  platform::SetProgramFolder("");
}

TEST_F(ConnectionsPool, SettingsBeforeAPortAreRefused) {
  TConnectionsPool::SetConnectionParams({});
  EXPECT_EQ(TConnectionsPool::GetFreeConnection(false, ctFB), nullptr);
  try {
    TConnectionsPool::GetFreeConnection(true, ctFB);
    ADD_FAILURE() << "an empty port must raise";
  } catch (const EDBNotInitialization& e) {
    EXPECT_STREQ(e.what(), "DB is not Initialization");
  }
  TMyConnectionParams p = PoolParams(SharedTestServer(), db_->Path());
  p.Port = "30x";
  TConnectionsPool::SetConnectionParams(p);
  try {
    TConnectionsPool::GetFreeConnection(true, ctFB);
    ADD_FAILURE() << "a port that is no number must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "'30x' is not a valid integer value");
  }
  EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
}

struct TOptionCase {
  const char* protocol;
  const char* charset;
  const char* stored_protocol;  // ConnectionParams afterwards, and the option
  bool unicode;
  bool connects;
};

TEST_F(ConnectionsPool, ProtocolAndCharacterSetOptions) {
  const TOptionCase cases[] = {
      {"TCPIP", "UTF8", "TCP", true, true},     {"tcpip", "utf8", "TCP", true, true},
      {"TcpIp", "WIN1251", "TCP", false, true}, {"TCP", "WIN1251", "TCP", false, true},
      {"SPX", "UTF8", "SPX", true, false},
  };
  for (const TOptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.protocol) + " " + c.charset);
    TConnectionsPool::ReCreateConnectionPool();
    TMyConnectionParams p = PoolParams(SharedTestServer(), db_->Path());
    p.Protocol = c.protocol;
    p.CharacterSet = c.charset;
    TConnectionsPool::SetConnectionParams(p);
    TBorrowedConnection con(ctFB, false);
    EXPECT_EQ(TConnectionsPool::ConnectionParams().Protocol, c.stored_protocol);
    ASSERT_EQ(static_cast<bool>(con), c.connects);
    if (!con) continue;
    const db::TOptionMap& o = con->Connection()->SpecificOptions;
    EXPECT_EQ(o.at("Protocol"), c.stored_protocol);
    EXPECT_EQ(o.at("Charset"), c.charset);
    EXPECT_EQ(o.count("UseUnicode") ? o.at("UseUnicode") : "<none>", c.unicode ? "True" : "<none>");
    EXPECT_EQ(con->FastSQLStr("select trim(rdb$character_set_name) from mon$attachments "
                              "join rdb$character_sets on rdb$character_set_id = "
                              "mon$character_set_id where mon$attachment_id = current_connection"),
              std::string(c.charset) == "WIN1251" ? "WIN1251" : "UTF8");
  }
}

// A rebuild while another thread holds a connection: the holder keeps a
// working connection, the new pool starts empty, and the old connection is
// destroyed when it comes back.
TEST_F(ConnectionsPool, RebuildDetachesTheConnectionOfAnotherThread) {
  std::mutex mu;
  std::condition_variable cv;
  int stage = 0;  // 1: loan taken, 2: pool rebuilt, 3: given back
  std::int64_t answer = 0;
  std::thread holder([&] {
    TDBConnection* con = TConnectionsPool::GetFreeConnection(true, ctFB);
    {
      std::lock_guard lock(mu);
      stage = 1;
    }
    cv.notify_all();
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return stage == 2; });
    }
    answer = con->FastSQLInt("select 42 from rdb$database");
    TConnectionsPool::ReleaseConnection(con, "");
    {
      std::lock_guard lock(mu);
      stage = 3;
    }
    cv.notify_all();
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stage == 1; });
  }
  ASSERT_EQ(TConnectionsPool::BusyCount(), 1u);
  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams(PoolParams(SharedTestServer(), db_->Path()));
  EXPECT_EQ(TConnectionsPool::BusyCount(), 0u);
  EXPECT_EQ(TConnectionsPool::FreeCount(), 0u);
  EXPECT_NE(DBDebugHook.load(), nullptr);
  {
    std::lock_guard lock(mu);
    stage = 2;
  }
  cv.notify_all();
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stage == 3; });
  }
  holder.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(TConnectionsPool::FreeCount(), 0u);  // not taken into the new pool
  EXPECT_NE(DBDebugHook.load(), nullptr);        // the old pool's end leaves the new hook

  TBorrowedConnection probe(ctFB, true);
  EXPECT_EQ(UserAttachments(*probe), 1);  // the detached one is closed
}

// Loans, rebuilds and parameter changes on three threads at once: every loan
// either works or is refused cleanly, and nothing is used after it was
// destroyed (the sanitizers watch).
TEST_F(ConnectionsPool, ConcurrentLoansAndRebuilds) {
  const TMyConnectionParams params = PoolParams(SharedTestServer(), db_->Path());
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};
  auto borrower = [&] {
    while (!stop) {
      TBorrowedConnection con(ctFB, false);
      if (con && con->FastSQLInt("select 1 from rdb$database") == 1) ++served;
    }
  };
  std::thread t1(borrower), t2(borrower);
  for (int i = 0; i < 15; ++i) {
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams(params);
    std::this_thread::yield();
  }
  EXPECT_TRUE(WaitFor([&] { return served >= 10; }));
  stop = true;
  t1.join();
  t2.join();
  TConnectionsPool::ReCreateConnectionPool();
  EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
  TConnectionsPool::SetConnectionParams(params);
  TBorrowedConnection probe(ctFB, true);
  EXPECT_EQ(UserAttachments(*probe), 1);  // no connection outlived its loan
}

TEST_F(ConnectionsPool, ShutdownClearsTheHookAndTheSettings) {
  TConnectionsPool::StartConnectionsPool();
  EXPECT_NE(DBDebugHook.load(), nullptr);
  TConnectionsPool::ShutdownConnectionsPool();
  EXPECT_EQ(DBDebugHook.load(), nullptr);
  EXPECT_EQ(TConnectionsPool::ConnectionParams(), TMyConnectionParams{});
  TConnectionsPool::StartConnectionsPool();
  EXPECT_NE(DBDebugHook.load(), nullptr);
}

// A server that goes away and comes back: an idle connection is revived by
// the next loan; while the server is down a loan is refused at once and the
// dead connection is destroyed, not kept.
TEST(ConnectionsPoolServer, ServerGoesAwayAndComesBack) {
  TOwnTestServer server;
  TTestDatabase db(server.Server(), false);
  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams(PoolParams(server.Server(), db.Path()));

  TDBConnection* first = TConnectionsPool::GetFreeConnection(true, ctFB);
  ASSERT_NE(first, nullptr);
  TConnectionsPool::ReleaseConnection(first, "");

  server.Kill();
  server.Start();
  TDBConnection* revived = TConnectionsPool::GetFreeConnection(true, ctFB);
  EXPECT_EQ(revived, first);
  EXPECT_EQ(revived->FastSQLInt("select 5 from rdb$database"), 5);
  TConnectionsPool::ReleaseConnection(revived, "");

  server.Kill();
  EXPECT_EQ(TConnectionsPool::GetFreeConnection(false, ctFB), nullptr);
  EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
  EXPECT_THROW(TConnectionsPool::GetFreeConnection(true, ctFB), EDatabaseError);

  server.Start();
  {
    TBorrowedConnection con(ctFB, true);
    EXPECT_TRUE(con->CheckOnline());
  }
  EXPECT_EQ(TConnectionsPool::FreeCount(), 1u);
  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams({});
}

}  // namespace
