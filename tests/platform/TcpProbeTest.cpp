// The TCP probe against real sockets on loopback: a listener, a port
// nobody listens on, and a listener whose queue is full, which drops
// further attempts unanswered as a filtered port does.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <vector>

#include "platform/TcpProbe.h"

namespace {

#ifdef _WIN32
using TSocket = SOCKET;
void CloseSocket(TSocket s) { ::closesocket(s); }
void SetNonBlocking(TSocket s) {
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
}
using TAddrLen = int;
#else
using TSocket = int;
void CloseSocket(TSocket s) { ::close(s); }
void SetNonBlocking(TSocket s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK); }
using TAddrLen = socklen_t;
#endif

// A loopback socket bound to a free port. Listening, it never accepts;
// with Fill its queue is filled by connections of its own. Not listening,
// its port refuses connections.
class TLoopbackPort {
 public:
  enum TKind { Listening, Filled, Closed };

  explicit TLoopbackPort(TKind kind) {
#ifdef _WIN32
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
    s_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    TAddrLen len = sizeof a;
    if (::bind(s_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        (kind != Closed && ::listen(s_, kind == Filled ? 0 : 16) != 0) ||
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("no loopback socket");
    port_ = ntohs(a.sin_port);
    for (int i = 0; kind == Filled && i < 4; ++i) {
      const TSocket c = ::socket(AF_INET, SOCK_STREAM, 0);
      SetNonBlocking(c);
      static_cast<void>(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a));
      fillers_.push_back(c);
    }
  }
  ~TLoopbackPort() {
    for (TSocket c : fillers_) CloseSocket(c);
    CloseSocket(s_);
  }
  int Port() const { return port_; }

 private:
  TSocket s_;
  int port_ = 0;
  std::vector<TSocket> fillers_;
};

TEST(TcpProbeTest, AnswersWhatTheLoopbackPortDoes) {
  // The limit only bounds the wait for the full queue: the other answers
  // come at once (on Windows a refusal comes after the system's own
  // retries, about a second).
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    TLoopbackPort::TKind kind;
    milliseconds limit;
    platform::TTcpProbe answer;
  } cases[] = {
      {"listener", TLoopbackPort::Listening, milliseconds(10000), platform::TTcpProbe::Connected},
      {"closed port", TLoopbackPort::Closed, milliseconds(10000), platform::TTcpProbe::Refused},
      {"full queue", TLoopbackPort::Filled, milliseconds(300), platform::TTcpProbe::TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackPort port(c.kind);
    std::string why = "untouched";
    EXPECT_EQ(platform::TcpProbe("127.0.0.1", port.Port(), c.limit, &why), c.answer) << why;
    // A failure says why; a connection leaves the reason empty.
    EXPECT_EQ(why.empty(), c.answer == platform::TTcpProbe::Connected) << why;
  }
}

}  // namespace
