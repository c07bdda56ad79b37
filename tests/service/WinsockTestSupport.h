// Winsock helpers of the Windows service tests: a connection on loopback, a
// free loopback port, one raw HTTP GET.
//
// FreeLoopbackPort and HttpGetReply start and end Winsock themselves
// (WSAStartup counts its callers); ConnectLoopback needs it started, as by a
// TWinsock of the caller.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace winsock_test {

// Winsock started for this object's lifetime.
struct TWinsock {
  TWinsock() {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
  }
  ~TWinsock() { ::WSACleanup(); }
  TWinsock(const TWinsock&) = delete;
  TWinsock& operator=(const TWinsock&) = delete;
};

// A socket connected to 127.0.0.1:port, or INVALID_SOCKET.
inline SOCKET ConnectLoopback(int port) {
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

// A loopback port that was free a moment ago.
inline int FreeLoopbackPort() {
  TWinsock winsock;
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

// The whole reply to one GET of target on 127.0.0.1:port (the server
// closes after it); "" without a connection.
inline std::string HttpGetReply(int port, const std::string& target) {
  TWinsock winsock;
  SOCKET s = ConnectLoopback(port);
  if (s == INVALID_SOCKET) return {};
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(s, req.data(), static_cast<int>(req.size()), 0);
  std::string reply;
  char buf[1024];
  for (int n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
  ::closesocket(s);
  return reply;
}

}  // namespace winsock_test
