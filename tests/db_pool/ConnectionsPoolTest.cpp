// TConnectionsPool against real databases on private Firebird servers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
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

// ---- bounded waits on a server that does not answer ----

// A loopback listener that never accepts and never reads. With a full
// queue (Fill) the kernel drops further connection attempts unanswered,
// as a filtered port does; without, it completes the TCP handshake and
// nothing more, as a hung server does.
class TSilentListener {
 public:
  explicit TSilentListener(bool fill) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(fd_, fill ? 0 : 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("no loopback listener");
    port_ = ntohs(a.sin_port);
    for (int i = 0; fill && i < 4; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      static_cast<void>(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a));
      fillers_.push_back(c);
    }
  }
  ~TSilentListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// Runs op on a thread of its own and waits for it at most a minute, so a
// wait without a bound fails the test instead of hanging it. Answers the
// seconds it took, or a negative number when it was still waiting (the
// thread is then left behind).
double SecondsOf(const std::function<void()>& op) {
  auto done = std::make_shared<std::promise<double>>();
  std::future<double> result = done->get_future();
  std::thread([op, done] {
    const auto t0 = std::chrono::steady_clock::now();
    op();
    done->set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }).detach();
  if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return -1;
  return result.get();
}

struct TUnreachableCase {
  const char* name;
  const char* error;  // part of the error text the loan fails with
};

// Every kind of unreachable server makes a loan fail with a clear error,
// within the pool's time-outs (1 s each here) instead of the client's
// minutes; a frozen server's idle connection is also closed within them.
TEST(ConnectionsPoolServer, UnreachableServerFailsALoanWithinTheTimeouts) {
  const TUnreachableCase cases[] = {
      {"black-holed port", "no answer within 1 s"},
      {"listener that never answers", "no answer within 1 s"},
      {"frozen server with an idle connection", "no answer within 1 s"},
      {"killed server with an idle connection", "Unable to complete network request"},
  };
  const TPoolTimeouts saved = TConnectionsPool::Timeouts();
  TConnectionsPool::SetTimeouts(
      {std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::milliseconds(0)});
  TOwnTestServer server;
  TTestDatabase db(server.Server(), false);
  for (const TUnreachableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    TConnectionsPool::ReCreateConnectionPool();
    TMyConnectionParams p = PoolParams(server.Server(), db.Path());
    std::unique_ptr<TSilentListener> listener;
    if (name == "black-holed port" || name == "listener that never answers") {
      listener = std::make_unique<TSilentListener>(name == "black-holed port");
      p.Port = std::to_string(listener->Port());
    }
    TConnectionsPool::SetConnectionParams(p);
    if (!listener) {
      TBorrowedConnection idle(ctFB, true);
      EXPECT_EQ(idle->FastSQLInt("select 1 from rdb$database"), 1);
    }
    if (name.rfind("frozen", 0) == 0) server.Freeze();
    if (name.rfind("killed", 0) == 0) server.Kill();

    std::string error;
    const double took = SecondsOf([&error] {
      try {
        TConnectionsPool::ReleaseConnection(TConnectionsPool::GetFreeConnection(true, ctFB), "");
        error = "<connected>";
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    ASSERT_GE(took, 0) << "the loan is still waiting after a minute";
    std::printf("[ measured ] %s: the loan failed after %.2f s\n", c.name, took);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
    // A rebuild, which closes every idle connection, is bounded as well.
    EXPECT_GE(SecondsOf([] { TConnectionsPool::ReCreateConnectionPool(); }), 0);

    if (name.rfind("frozen", 0) == 0) server.Thaw();
    if (name.rfind("killed", 0) == 0) server.Start();
  }
  TConnectionsPool::SetConnectionParams(PoolParams(server.Server(), db.Path()));
  {
    TBorrowedConnection con(ctFB, true);  // the thawed and the restarted server answer again
    EXPECT_EQ(con->FastSQLInt("select 2 from rdb$database"), 2);
  }
  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams({});
  TConnectionsPool::SetTimeouts(saved);
}

// ---- a second give-back of a connection the first one destroyed ----

// The first give-back destroys the connection (its loan was detached by a
// rebuild, or its rollback failed because the server died); the second one
// must not read it (ASan reports any read of the freed connection).
TEST(ConnectionsPoolServer, SecondGiveBackOfADestroyedConnectionIsIgnored) {
  const char* const cases[] = {"detached loan", "failed rollback"};
  const TPoolTimeouts saved = TConnectionsPool::Timeouts();
  TConnectionsPool::SetTimeouts(
      {std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::milliseconds(0)});
  TOwnTestServer server;
  TTestDatabase db(server.Server(), false);
  {
    auto c = db.Connect();
    c->ExecuteSQLScript("create table POOL_T (ID integer)");
    c->Commit();
  }
  for (const std::string name : cases) {
    SCOPED_TRACE(name);
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams(PoolParams(server.Server(), db.Path()));
    TDBConnection* con = TConnectionsPool::GetFreeConnection(true, ctFB);
    ASSERT_NE(con, nullptr);
    if (name == "detached loan") {
      TConnectionsPool::ReCreateConnectionPool();
      TConnectionsPool::SetConnectionParams(PoolParams(server.Server(), db.Path()));
    } else {
      con->ExecuteSQL("insert into POOL_T values (1)", {}, false);  // something to roll back
      server.Freeze();  // the rollback at the give-back is cut off after 1 s
    }
    TConnectionsPool::ReleaseConnection(con, "");  // destroys it
    EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
    TConnectionsPool::ReleaseConnection(con, "");  // must not touch it
    EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
    server.Thaw();
  }
  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams({});
  TConnectionsPool::SetTimeouts(saved);
}

// ---- what an idle pool holds on the server ----

// Statements and transactions of the attachment id, seen from another
// attachment (a fresh monitoring snapshot each time).
struct TServerHold {
  std::int64_t statements = 0;
  std::int64_t transactions = 0;
};
TServerHold HoldOf(TDBConnection& observer, std::int64_t id) {
  observer.EnforceWriteTransaction();  // the update transaction: a fresh snapshot per look
  TServerHold h;
  h.statements = observer.FastSQLInt(
      "select count(*) from mon$statements where mon$attachment_id = :p1", {Variant(id)});
  h.transactions = observer.FastSQLInt(
      "select count(*) from mon$transactions where mon$attachment_id = :p1", {Variant(id)});
  observer.Rollback();
  return h;
}

struct TDdlCase {
  const char* ddl;
  bool blocked_while_cached;  // refused while the statements are cached
};

// A window that used a table and a procedure and went idle: while its
// connection keeps the prepared statements, DROP TABLE of the table it read
// is refused (DROP PROCEDURE and ALTER TABLE are not); once the connection
// has been idle for IdleTidy it holds no statement and no transaction, and
// every one of them goes through.
TEST(ConnectionsPoolServer, IdleConnectionLetsAnAdministratorChangeTheSchema) {
  const TDdlCase cases[] = {
      {"drop table DDL_T2", true},
      {"drop procedure DDL_SP", false},
      {"alter table DDL_T1 drop NAME", false},
      {"alter table DDL_T1 add EXTRA integer", false},
  };
  const TPoolTimeouts saved = TConnectionsPool::Timeouts();
  for (const bool tidied : {false, true}) {
    SCOPED_TRACE(tidied ? "tidied" : "cached");
    TTestDatabase db(SharedTestServer(), false);
    auto admin = db.Connect();
    admin->ExecuteSQLScript(
        "create table DDL_T1 (ID integer, NAME varchar(10));\n"
        "create table DDL_T2 (ID integer);\n"
        "set term ^;\n"
        "create procedure DDL_SP returns (X integer) as begin X = 1; suspend; end^\n"
        "set term ;^\n");
    admin->Commit();

    TConnectionsPool::SetTimeouts({std::chrono::seconds(5), std::chrono::seconds(5),
                                   tidied ? std::chrono::milliseconds(20) : std::chrono::hours(1)});
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams(PoolParams(SharedTestServer(), db.Path()));
    std::int64_t id = 0;
    {
      TBorrowedConnection con(ctFB, true);
      id = con->FastSQLInt("select current_connection from rdb$database");
      con->FastSQLInt("select count(*) from DDL_T1 where NAME is not null");
      con->FastSQLInt("select count(*) from DDL_T2");
      con->FastSQLInt("select X from DDL_SP");
      // Something written and committed, so both transactions were used.
      con->ExecuteSQL("insert into DDL_T2 values (1)", {}, false);
      con->Commit();
    }
    if (tidied) {
      EXPECT_TRUE(WaitFor([&] {
        const TServerHold h = HoldOf(*admin, id);
        return h.statements == 0 && h.transactions == 0;
      }));
    } else {
      EXPECT_GT(HoldOf(*admin, id).statements, 0);
    }
    for (const TDdlCase& c : cases) {
      SCOPED_TRACE(c.ddl);
      bool refused = false;
      try {
        admin->EnforceWaitTransaction(1);  // as an administrator's tool: wait, here 1 s
        admin->ExecuteSQLScript(c.ddl);
        admin->Commit();
      } catch (const EDatabaseError& e) {
        refused = true;
        admin->Rollback();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
      }
      EXPECT_EQ(refused, c.blocked_while_cached && !tidied);
    }
    TConnectionsPool::ReCreateConnectionPool();
  }
  TConnectionsPool::SetConnectionParams({});
  TConnectionsPool::SetTimeouts(saved);
}

}  // namespace
