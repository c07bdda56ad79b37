// The agent's HTTP switch against clients that trickle their requests over
// real loopback sockets.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstring>

#include "agent/DebugLogServer.h"
#include "agent/SlowClients.h"
#include "log/LogUnitEx.h"
#include "service/ScmTestSupport.h"

namespace {

using namespace std::chrono_literals;

class DebugLogServerTest : public ::testing::Test {
 protected:
  void StartServer(const TDebugLogServerLimits& limits) {
    server = std::make_unique<TDebugLogServer>(limits);
    port = FreeLoopbackPort();
    ASSERT_TRUE(server->Start("127.0.0.1", port));
  }
  // One switch request; its answer body, or the client's error.
  std::string Switch(bool on) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30s);
    client.set_read_timeout(30s);
    auto res = client.Get(std::string("/DebugLog?Enable=") + (on ? "true" : "false"));
    if (!res) return "error: " + httplib::to_string(res.error());
    return std::to_string(res->status) + " " + res->body;
  }
  void TearDown() override {
    if (server) server->Stop();
    DebugLogEnabled.store(false);
  }

  std::unique_ptr<TDebugLogServer> server;
  int port = 0;
};

// Fifty clients that go on sending a header byte every 50 ms (never idle
// long enough to be dropped: the read time-out is long here) still leave a
// worker for the switch: it is answered while all of them are connected
// and trickling.
TEST_F(DebugLogServerTest, FiftyTricklingClientsDoNotShutTheSwitchOut) {
  TDebugLogServerLimits limits;
  limits.ReadTimeout = 30s;
  StartServer(limits);
  TSlowClients slow(port, 50, 50ms);
  ASSERT_TRUE(slow.Connected());
  ASSERT_TRUE(slow.WaitRounds(3));
  DebugLogEnabled.store(false);
  EXPECT_EQ(Switch(true), "200 true");
  EXPECT_TRUE(DebugLogEnabled.load());
  EXPECT_FALSE(slow.Finished()) << "answered only after the clients ran out of bytes";
  EXPECT_EQ(slow.ClosedByServer(), 0);
}

// More trickling clients than workers: each is dropped once it stays
// silent for the read time-out, so the switch gets a worker; a client that
// connects and never sends is dropped too; a connection carries one
// request and is closed after its answer.
TEST_F(DebugLogServerTest, SilentClientsAreDroppedAndConnectionsCarryOneRequest) {
  TDebugLogServerLimits limits;
  limits.Workers = 2;
  limits.ReadTimeout = 100ms;
  StartServer(limits);
  std::vector<int> stalled;
  for (const char* start : {"GET /Deb", "GET /DebugLog HTTP/1.1\r\nHo", ""}) {
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ::send(fd, start, std::strlen(start), MSG_NOSIGNAL);
    stalled.push_back(fd);
  }
  EXPECT_EQ(Switch(true), "200 true");
  for (std::size_t i = 0; i < stalled.size(); ++i) {
    EXPECT_TRUE(PeerClosed(stalled[i], 30s)) << "stalled client " << i;
    ::close(stalled[i]);
  }

  int fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  const std::string two =
      "GET /DebugLog HTTP/1.1\r\nHost: x\r\n\r\nGET /DebugLog?Enable=false HTTP/1.1\r\nHost: "
      "x\r\n\r\n";
  ASSERT_EQ(::send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
  std::string answer;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 30000) == 1) {
    char buf[1024];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << answer;
  EXPECT_TRUE(DebugLogEnabled.load()) << "the second request was served";
}

}  // namespace
