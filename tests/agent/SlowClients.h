// Clients that trickle an HTTP request one byte at a time over loopback, as
// a slow or hostile network peer does; shared by the agent's tests and its
// switch benchmark. Bounded: each socket sends at most its request's bytes,
// and the feeder ends at Stop() or when every byte is sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Connects a TCP socket to 127.0.0.1:port; -1 on failure.
inline int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer has closed fd (an orderly end or a reset), waiting at
// most wait for it.
inline bool PeerClosed(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) != 1) return false;
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return n == 0 || errno != EAGAIN;
    // An answer before the end: read on.
  }
}

class TSlowClients {
 public:
  // count sockets; each sends the next byte of its request every gap.
  TSlowClients(int port, int count, std::chrono::milliseconds gap) : gap_(gap) {
    // The first byte goes at once, so that no socket sits silent while the
    // others connect.
    for (int i = 0; i < count; ++i) {
      fds_.push_back(ConnectLoopback(port));
      if (fds_.back() >= 0) ::send(fds_.back(), Request().data(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    feeder_ = std::thread([this] { Feed(); });
  }
  ~TSlowClients() {
    Stop();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // Every socket connected.
  bool Connected() const {
    for (int fd : fds_)
      if (fd < 0) return false;
    return true;
  }
  // Rounds of bytes sent so far (each round one byte on every socket).
  int Rounds() const { return rounds_.load(); }
  // The feeder has sent every byte it had (or was stopped).
  bool Finished() const { return finished_.load(); }
  // Waits (at most 60 s) until n rounds are sent.
  bool WaitRounds(int n) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rounds_.load() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // How many sockets the server has closed (looked at without waiting).
  int ClosedByServer() const {
    int closed = 0;
    for (int fd : fds_)
      if (fd >= 0 && PeerClosed(fd, std::chrono::milliseconds(0))) ++closed;
    return closed;
  }
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (feeder_.joinable()) feeder_.join();
  }

 private:
  void Feed() {
    FeedBytes();
    finished_.store(true);
  }
  static const std::string& Request() {
    static const std::string request =
        "GET /DebugLog?Enable=false HTTP/1.1\r\nHost: slow.example\r\nX-Padding: "
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "a";
    return request;
  }
  void FeedBytes() {
    const std::string& request = Request();
    // Never the request's end: a slow client's header never completes.
    for (std::size_t i = 1; i + 4 < request.size(); ++i) {
      for (int fd : fds_)
        if (fd >= 0) ::send(fd, &request[i], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      rounds_.fetch_add(1);
      std::unique_lock lock(mu_);
      if (cv_.wait_for(lock, gap_, [this] { return stop_; })) return;
    }
  }

  std::chrono::milliseconds gap_;
  std::vector<int> fds_;
  std::atomic<int> rounds_{0};
  std::atomic<bool> finished_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread feeder_;
};
