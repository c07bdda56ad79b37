// SetupConnectionPool and TestDatabaseConnection of the real window, against
// databases on private Firebird servers.
#include <string>
#include <vector>

#include "WindowDatabaseSupport.h"

namespace {

using WindowDatabaseTest = TWindowDatabaseTest;

TEST_F(WindowDatabaseTest, StartsConnectedToAReachableDatabase) {
  db_ = std::make_unique<TTestDatabase>();
  WriteDatabase(SharedTestServer(), db_->Path());
  TmainForm& form = Create();
  EXPECT_TRUE(form.CorvenaDBConnect);
  EXPECT_TRUE(ui_.messages.empty() && ui_.errors.empty());

  // The test leaves a fresh pool with the connection it borrowed as an idle
  // one, and the file's settings ("TCPIP" stored as "TCP").
  std::string error = "stale";
  EXPECT_TRUE(form.TestDatabaseConnection(error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(TConnectionsPool::FreeCount(), 1u);
  EXPECT_EQ(TConnectionsPool::BusyCount(), 0u);
  EXPECT_EQ(TConnectionsPool::ConnectionParams().Protocol, "TCP");
}

TEST_F(WindowDatabaseTest, StartsWithoutDatabaseAgainstADeadPort) {
  db_ = std::make_unique<TTestDatabase>(SharedTestServer(), false);
  WriteDatabase(SharedTestServer(), db_->Path(), DeadPort());
  TmainForm& form = Create();
  EXPECT_FALSE(form.CorvenaDBConnect);
  EXPECT_TRUE(ui_.messages.empty() &&
              ui_.errors.empty());  // a failed test at start-up shows nothing

  std::string error = "stale";
  EXPECT_FALSE(form.TestDatabaseConnection(error));
  EXPECT_EQ(error, "");  // the pool gave no connection: no error text
  EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
}

// The goal of the whole chain: a server that goes away and comes back costs
// one failed test, never a hang or a crash.
TEST_F(WindowDatabaseTest, ServerGoesAwayAndComesBack) {
  server_ = std::make_unique<TOwnTestServer>();
  db_ = std::make_unique<TTestDatabase>(server_->Server(), false);
  WriteDatabase(server_->Server(), db_->Path());
  TmainForm& form = Create();
  ASSERT_TRUE(form.CorvenaDBConnect);

  server_->Kill();
  EXPECT_FALSE(form.TestDatabaseConnection());
  EXPECT_FALSE(form.CorvenaDBConnect);

  server_->Start();
  EXPECT_TRUE(form.TestDatabaseConnection());
  EXPECT_TRUE(form.CorvenaDBConnect);
}

struct TPoolSettingsCase {
  const char* name;
  const char* ini;  // the DBConnection section's lines
  TMyConnectionParams expected;
  bool answer;
};

// What SetupConnectionPool hands the pool: the file's values, the pool
// defaults for missing keys, never a default for a key present but empty.
TEST_F(WindowDatabaseTest, PoolSettingsFromTheFile) {
  const TMyConnectionParams defaults{"",      "TCPIP",  "127.0.0.1", "3050", "UTF8",
                                     "16384", "SYSDBA", "quintavel", ""};
  auto with = [&](auto change) {
    TMyConnectionParams p = defaults;
    change(p);
    return p;
  };
  const TPoolSettingsCase cases[] = {
      {"no file", nullptr, defaults, false},
      {"no database", "Server=10.0.0.5\n", with([](auto& p) { p.Server = "10.0.0.5"; }), false},
      {"empty character set", "Database=/db/x.fdb\nCharacterSet=\n", with([](auto& p) {
         p.Database = "/db/x.fdb";
         p.CharacterSet = "";
       }),
       true},
      {"only the 64-bit library", "Database=/db/x.fdb\nVendorLib32=\nVendorLib64=/lib64/fb.so\n",
       with([](auto& p) { p.Database = "/db/x.fdb"; }), true},
      {"32-bit library", "Database=d\nVendorLib32=/lib/fb.so\nPassword=\n", with([](auto& p) {
         p.Database = "d";
         p.VendorLib = "/lib/fb.so";
         p.Password = "";
       }),
       true},
  };
  for (const TPoolSettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "Oxbrin.ini");
    if (c.ini) WriteFileBytes(dir_ / "Oxbrin.ini", std::string("[DBConnection]\n") + c.ini);
    TmainForm& form = form_ ? *form_ : Create();
    EXPECT_EQ(form.SetupConnectionPool(), c.answer);
    EXPECT_EQ(TConnectionsPool::ConnectionParams(), c.expected);
    EXPECT_EQ(TConnectionsPool::FreeCount() + TConnectionsPool::BusyCount(), 0u);
    EXPECT_NE(DBDebugHook.load(), nullptr);

    std::string error = "stale";
    if (!c.answer) {
      form.CorvenaDBConnect = true;
      EXPECT_FALSE(form.TestDatabaseConnection(error));
      EXPECT_EQ(error, "");
      EXPECT_FALSE(form.CorvenaDBConnect);
    }
  }
}

}  // namespace
