// SetupConnectionPool and TestDatabaseConnection of the real window, against
// databases on private Firebird servers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UserMessage.h"
#include "app/mainGUI.h"
#include "common/TempDir.h"
#include "db/ConnectionsPoolUnit.h"
#include "db/TestDatabase.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

namespace {

class TSilentUserInterface : public IUserInterface {
 public:
  std::vector<std::string> shown;
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  void ShowError(const std::string& text) override { shown.push_back(text); }
  std::optional<std::string> OpenFile(const std::vector<TFileFilter>&) override {
    return std::nullopt;
  }
};

// A loopback port nobody listens on.
int DeadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class WindowDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetProgramFolder(dir_.path()); }
  void TearDown() override {
    form_.reset();
    TConnectionsPool::ReCreateConnectionPool();
    platform::SetProgramFolder("");
  }

  // The DBConnection section of Oxbrin.ini for a database on server.
  void WriteDatabase(const TTestServer& server, const std::string& path, int port = 0) {
    platform::TProfileFile ini(dir_ / "Oxbrin.ini");
    ini.WriteString("DBConnection", "Database", path);
    ini.WriteString("DBConnection", "Protocol", "TCPIP");
    ini.WriteString("DBConnection", "Server", server.Host);
    ini.WriteString("DBConnection", "Port", std::to_string(port ? port : server.Port));
    ini.WriteString("DBConnection", "CharacterSet", "UTF8");
    ini.WriteString("DBConnection", "UserName", server.User);
    ini.WriteString("DBConnection", "Password", server.Password);
    ini.WriteString("DBConnection", "VendorLib32", "");
  }

  TmainForm& Create() {
    form_.reset(CreateMainForm({}));
    return *form_;
  }

  // Dropped after TearDown has rebuilt the pool, so no idle connection
  // keeps a database in use; the test's own server goes last.
  std::unique_ptr<TOwnTestServer> server_;
  std::unique_ptr<TTestDatabase> db_;
  TempDir dir_;
  TSilentUserInterface ui_;
  TScopedUserInterface scoped_ui_{&ui_};
  std::unique_ptr<TmainForm> form_;
};

TEST_F(WindowDatabaseTest, StartsConnectedToAReachableDatabase) {
  db_ = std::make_unique<TTestDatabase>();
  WriteDatabase(SharedTestServer(), db_->Path());
  TmainForm& form = Create();
  EXPECT_TRUE(form.CorvenaDBConnect);
  EXPECT_TRUE(ui_.shown.empty());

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
  EXPECT_TRUE(ui_.shown.empty());  // a failed test at start-up shows nothing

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
