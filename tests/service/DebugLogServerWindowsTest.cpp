// The agent's Winsock switch against a client that trickles its request a
// byte at a time: the switch and a stop are answered while it still sends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/DebugLogServer.h"
#include "log/LogUnitEx.h"
#include "service/WinsockTestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace winsock_test;

// Sends one header byte every 20 ms, at most Bytes of them, until stopped:
// never silent for the server's read time-out.
class TTrickler {
 public:
  TTrickler(int port, int bytes) : socket_(ConnectLoopback(port)) {
    thread_ = std::thread([this, bytes] {
      for (int i = 0; i < bytes && !stop_; ++i) {
        if (::send(socket_, "X", 1, 0) != 1) break;
        sent_ = i + 1;
        std::this_thread::sleep_for(20ms);
      }
      finished_ = true;
    });
  }
  ~TTrickler() {
    stop_ = true;
    thread_.join();
    ::closesocket(socket_);
  }
  bool Connected() const { return socket_ != INVALID_SOCKET; }
  int Sent() const { return sent_; }
  bool Finished() const { return finished_; }

 private:
  SOCKET socket_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

TEST(DebugLogServerWindows, ATricklingClientHoldsNeitherTheSwitchNorAStop) {
  TWinsock winsock;
  TDebugLogServerLimits limits;
  limits.ReadTimeout = 200ms;
  TDebugLogServer server(limits);
  const int port = FreeLoopbackPort();
  ASSERT_TRUE(server.Start("127.0.0.1", port));
  // 1500 bytes at 20 ms: far longer than the read time-out allows one
  // request, and far longer than the test needs.
  TTrickler slow(port, 1500);
  ASSERT_TRUE(slow.Connected());
  while (slow.Sent() < 3) std::this_thread::sleep_for(5ms);

  DebugLogEnabled.store(false);
  const std::string reply = HttpGetReply(port, "/DebugLog?Enable=true");
  EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK") << reply;
  EXPECT_TRUE(DebugLogEnabled.load());
  EXPECT_FALSE(slow.Finished()) << "answered only after the client ran out of bytes";

  std::unique_ptr<TTrickler> second = std::make_unique<TTrickler>(port, 1500);
  ASSERT_TRUE(second->Connected());
  while (second->Sent() < 3) std::this_thread::sleep_for(5ms);
  server.Stop();
  EXPECT_FALSE(second->Finished()) << "stopped only after the client ran out of bytes";
  DebugLogEnabled.store(false);
}

// Slow clients each take a worker of their own: a switch request is
// answered while they still send, and a stop ends their connections instead
// of waiting out the read time-out.
TEST(DebugLogServerWindows, SlowClientsTakeAWorkerEachAndAStopEndsThem) {
  TWinsock winsock;
  TDebugLogServerLimits limits;
  limits.ReadTimeout = 60s;
  limits.Workers = 8;
  TDebugLogServer server(limits);
  const int port = FreeLoopbackPort();
  ASSERT_TRUE(server.Start("127.0.0.1", port));
  // 3000 bytes at 20 ms: a minute each, within the read time-out.
  std::vector<std::unique_ptr<TTrickler>> slow;
  for (int i = 0; i < 5; ++i) {
    slow.push_back(std::make_unique<TTrickler>(port, 3000));
    ASSERT_TRUE(slow.back()->Connected());
  }
  for (const auto& t : slow) {
    while (t->Sent() < 3) std::this_thread::sleep_for(5ms);
  }

  DebugLogEnabled.store(false);
  const std::string reply = HttpGetReply(port, "/DebugLog?Enable=true");
  EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK") << reply;
  for (const auto& t : slow) EXPECT_FALSE(t->Finished());

  server.Stop();
  // Their connections are gone: each client's sending fails long before it
  // has sent its 3000 bytes.
  for (const auto& t : slow) {
    while (!t->Finished()) std::this_thread::sleep_for(5ms);
    EXPECT_LT(t->Sent(), 3000);
  }
  DebugLogEnabled.store(false);
}

}  // namespace
