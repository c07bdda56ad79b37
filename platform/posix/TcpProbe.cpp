/*
 * Tests whether a TCP connection to host and port can be made within a time limit. It resolves the
 * name, tries each address with a non-blocking connect and closes each socket at once, answering
 * Connected, TimedOut, Refused or NoAddress, with the last error text in *why.
 */
#include "platform/TcpProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

TTcpProbe TcpProbe(const std::string& host, int port, std::chrono::milliseconds limit,
                   std::string* why) {
  using Steady = std::chrono::steady_clock;
  // One deadline covers all addresses; later addresses get only the time earlier ones left.
  const Steady::time_point due = Steady::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as a number, so no service name is looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    if (why) *why = ::gai_strerror(rc);
    return TTcpProbe::NoAddress;
  }
  // Refused stands for every failure other than a timeout, also when no socket could be made.
  TTcpProbe answer = TTcpProbe::Refused;
  std::string text = "no address to try";
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      text = std::strerror(errno);
      continue;
    }
    int err = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - Steady::now());
        pollfd p{fd, POLLOUT, 0};
        int n;
        do {
          // A spent deadline polls with 0, which only sees a connect that has already finished.
          n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        } while (n < 0 && errno == EINTR);
        if (n == 0) {
          err = ETIMEDOUT;
        } else {
          socklen_t len = sizeof err;
          // Once the socket is writable, SO_ERROR holds the connect result; 0 means connected.
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
      }
    }
    ::close(fd);
    if (err == 0) {
      answer = TTcpProbe::Connected;
      break;
    }
    text = std::strerror(err);
    // After one timeout the answer stays TimedOut, even if a later address refuses.
    if (err == ETIMEDOUT) answer = TTcpProbe::TimedOut;
    // No further address is tried once the deadline has passed.
    if (Steady::now() >= due) break;
  }
  ::freeaddrinfo(list);
  if (why) *why = answer == TTcpProbe::Connected ? std::string() : text;
  return answer;
}

}  // namespace platform
