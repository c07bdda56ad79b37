// The agent's Winsock switch against a client that trickles its request a
// byte at a time: the switch and a stop are answered while it still sends.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "agent/DebugLogServer.h"
#include "log/LogUnitEx.h"

namespace {

using namespace std::chrono_literals;

struct TWinsock {
  TWinsock() {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
  }
  ~TWinsock() { ::WSACleanup(); }
};

SOCKET ConnectLoopback(int port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

int FreePort() {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::closesocket(s);
  return ntohs(a.sin_port);
}

// The whole answer to one request (the server closes after it).
std::string Get(int port, const std::string& target) {
  SOCKET s = ConnectLoopback(port);
  if (s == INVALID_SOCKET) return "no connection";
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(s, req.data(), static_cast<int>(req.size()), 0);
  std::string reply;
  char buf[1024];
  for (int n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
  ::closesocket(s);
  return reply;
}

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
  const int port = FreePort();
  ASSERT_TRUE(server.Start("127.0.0.1", port));
  // 1500 bytes at 20 ms: far longer than the read time-out allows one
  // request, and far longer than the test needs.
  TTrickler slow(port, 1500);
  ASSERT_TRUE(slow.Connected());
  while (slow.Sent() < 3) std::this_thread::sleep_for(5ms);

  DebugLogEnabled.store(false);
  const std::string reply = Get(port, "/DebugLog?Enable=true");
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

}  // namespace
