/*
 * Tests whether a TCP connection to a host and port can be made within a time limit, without
 * sending any data. The host is resolved with getaddrinfo. Each address is then tried in turn with
 * a non-blocking connect and select, all against one deadline taken at the start, and the first
 * success ends the loop. The result is NoAddress, Connected, TimedOut or Refused, and why receives
 * the last system message, or is cleared on success.
 */
#include "platform/TcpProbe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/ErrorText.h"

namespace platform {
namespace {

// Winsock is started once for the process and stays started.
int StartWinsock() {
  // The function-local static runs WSAStartup once, even across threads, and keeps its result. A
  // failed start is returned again on every later call.
  static const int started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return started;
}

}  // namespace

TTcpProbe TcpProbe(const std::string& host, int port, std::chrono::milliseconds limit,
                   std::string* why) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point due = Steady::now() + limit;
  if (const int rc = StartWinsock(); rc != 0) {
    if (why) *why = win32::Win32ErrorText(static_cast<std::uint32_t>(rc));
    return TTcpProbe::NoAddress;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV means the port is passed as digits and no service name is looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    if (why) *why = win32::Win32ErrorText(static_cast<std::uint32_t>(rc));
    return TTcpProbe::NoAddress;
  }
  // Refused stays the answer unless some address connects or times out. Once TimedOut is set it is
  // kept even if a later address is refused.
  TTcpProbe answer = TTcpProbe::Refused;
  std::string text = "no address to try";
  for (addrinfo* a = list; a; a = a->ai_next) {
    const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                  WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      text = win32::Win32ErrorText(static_cast<std::uint32_t>(::WSAGetLastError()));
      continue;
    }
    u_long non_blocking = 1;
    int err = 0;
    if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
      err = ::WSAGetLastError();
    } else if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      err = ::WSAGetLastError();
      if (err == WSAEWOULDBLOCK) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - Steady::now());
        // A deadline that has already passed gives a zero timeout, so select only polls. For
        // example, 1500 ms left gives tv of 1 s and 500000 µs.
        const long ms = left.count() > 0 ? static_cast<long>(left.count()) : 0;
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        // A made connection shows as writable, a refused one in the
        // exception set (Windows does not report it as writable).
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        const int n = ::select(0, nullptr, &writable, &failed, &tv);
        if (n == 0) {
          err = WSAETIMEDOUT;
        } else if (n == SOCKET_ERROR) {
          err = ::WSAGetLastError();
        } else {
          int so_error = 0;
          int len = sizeof so_error;
          err = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0
                    ? ::WSAGetLastError()
                    : so_error;
        }
      }
    }
    ::closesocket(s);
    if (err == 0) {
      answer = TTcpProbe::Connected;
      break;
    }
    text = win32::Win32ErrorText(static_cast<std::uint32_t>(err));
    if (err == WSAETIMEDOUT) answer = TTcpProbe::TimedOut;
    // No further addresses are tried once the deadline has passed.
    if (Steady::now() >= due) break;
  }
  ::freeaddrinfo(list);
  if (why) *why = answer == TTcpProbe::Connected ? std::string() : text;
  return answer;
}

}  // namespace platform
