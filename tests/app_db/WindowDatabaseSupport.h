// Support of the window tests against real databases: the real window over
// a temporary program folder whose Oxbrin.ini points at a test database,
// messages answered by a recorder, and a tear-down that waits for the status
// workers to leave the database alone before it is dropped.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/AppTestSupport.h"
#include "app/StatusWorker.h"
#include "app/mainGUI.h"
#include "db/ConnectionsPoolUnit.h"
#include "db/TestDatabase.h"

// A loopback port nobody listens on.
inline int DeadPort() {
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

// Processes the window thread's events until cond holds, for at most 10 s
// of real time; answers cond.
template <class F>
bool ProcessEventsUntil(F cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class TWindowDatabaseTest : public ::testing::Test {
 protected:
  // The status worker stays asleep unless a test shortens its interval
  // before it creates the window.
  void SetUp() override {
    platform::SetProgramFolder(dir_.path());
    SetStatusWorkerInterval(std::chrono::hours(1));
  }
  void TearDown() override {
    form_.reset();
    EXPECT_TRUE(ProcessEventsUntil([] { return BusyStatusWorkers() == 0; }));
    TConnectionsPool::ReCreateConnectionPool();
    platform::SetProgramFolder("");
    SetStatusWorkerInterval(std::chrono::milliseconds(500));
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
  std::optional<std::string> IniValue(const std::string& section, const std::string& key) const {
    return platform::TProfileFile(dir_ / "Oxbrin.ini").Read(section, key);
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
  TRecordingUserInterface ui_;
  TScopedUserInterface scoped_ui_{&ui_};
  std::unique_ptr<TmainForm> form_;
};
