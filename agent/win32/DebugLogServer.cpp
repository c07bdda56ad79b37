// The debug-log switch on Windows: a small HTTP/1.1 responder over Winsock
// for the one request the agent serves. Each connection is served by one of
// the limits' Workers threads, made as connections need them; a whole
// request must arrive within the limits' read time-out, so no client,
// silent or sending a byte now and then, holds a worker for longer than
// that. A stop shuts the connections being served, so it does not wait for
// them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "agent/DebugLogRequest.h"
#include "agent/DebugLogServer.h"

namespace {

constexpr std::size_t kMaxRequestBytes = 8192;
// Accepted connections waiting for a worker; more are closed at once.
constexpr std::size_t kMaxWaitingConnections = 1024;

// "GET /DebugLog?Enable=x HTTP/1.1" -> status and body.
TDebugLogAnswer Answer(const std::string& request_line) {
  const auto sp1 = request_line.find(' ');
  const auto sp2 = request_line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return {400, "Bad request", {}};
  if (request_line.substr(0, sp1) != "GET") return {405, "Method not allowed", {}};
  const std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  const auto q = target.find('?');
  if (target.substr(0, q) != "/DebugLog") return {404, "Not found", {}};
  return AnswerDebugLogRequest(q == std::string::npos ? std::string_view()
                                                      : std::string_view(target).substr(q + 1));
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Bad Request";
  }
}

void Serve(SOCKET client, DWORD timeout) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return;
    const DWORD wait = static_cast<DWORD>(left);
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait),
                 sizeof wait);
    const int n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const auto eol = request.find("\r\n");
  const TDebugLogAnswer answer = Answer(request.substr(0, eol));
  const std::string response =
      "HTTP/1.1 " + std::to_string(answer.Status) + " " + Reason(answer.Status) +
      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(answer.Body.size()) +
      "\r\nConnection: close\r\n\r\n" + answer.Body;
  ::send(client, response.data(), static_cast<int>(response.size()), 0);
  ::shutdown(client, SD_SEND);
}

}  // namespace

class TDebugLogListener {
 public:
  explicit TDebugLogListener(const TDebugLogServerLimits& limits)
      : timeout_(static_cast<DWORD>(std::max<long long>(1, limits.ReadTimeout.count()))),
        workers_(std::max(1u, limits.Workers)) {
    ::WSAStartup(MAKEWORD(2, 2), &wsa_);
  }
  ~TDebugLogListener() {
    Close();
    ::WSACleanup();
  }
  bool Bind(const std::string& address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return false;
    // Exclusive: no other program may take the port over while we hold it.
    BOOL yes = TRUE;
    ::setsockopt(socket_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(socket_, SOMAXCONN) != 0) {
      Close();
      return false;
    }
    return true;
  }
  // The accepting loop, until Stop.
  void Run() {
    while (!stop_) {
      SOCKET client = ::accept(socket_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      Hand(client);
    }
  }
  // Ends a waiting accept(); Run then returns.
  void Stop() {
    stop_ = true;
    Close();
  }
  // After Run has returned: shuts the connections being served, closes those
  // still waiting, and waits for the workers.
  void EndWorkers() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      for (SOCKET s : serving_) ::shutdown(s, SD_BOTH);
      for (SOCKET s : waiting_) ::closesocket(s);
      waiting_.clear();
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& t : threads) t.join();
  }

 private:
  void Hand(SOCKET client) {
    std::lock_guard lock(mu_);
    if (waiting_.size() >= kMaxWaitingConnections) {
      ::closesocket(client);
      return;
    }
    waiting_.push_back(client);
    if (idle_ == 0 && threads_.size() < workers_) {
      threads_.emplace_back([this] { Work(); });
    } else {
      wake_.notify_one();
    }
  }
  void Work() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
      --idle_;
      if (stop_) return;
      const SOCKET client = waiting_.front();
      waiting_.pop_front();
      serving_.insert(client);
      lock.unlock();
      Serve(client, timeout_);
      lock.lock();
      serving_.erase(client);
      ::closesocket(client);  // under the lock: EndWorkers never shuts a closed handle
    }
  }
  void Close() {
    SOCKET s = socket_;
    socket_ = INVALID_SOCKET;
    if (s != INVALID_SOCKET) ::closesocket(s);
  }

  DWORD timeout_;
  unsigned workers_;
  WSADATA wsa_{};
  std::atomic<SOCKET> socket_{INVALID_SOCKET};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<SOCKET> waiting_;  // accepted, not yet taken by a worker
  std::set<SOCKET> serving_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;  // workers waiting for a connection
};

TDebugLogServer::TDebugLogServer(const TDebugLogServerLimits& limits)
    : server_(std::make_unique<TDebugLogListener>(limits)) {}

TDebugLogServer::~TDebugLogServer() { Stop(); }

bool TDebugLogServer::Start(const std::string& address, int port) {
  if (!server_->Bind(address, port)) return false;
  thread_ = std::thread([this] { server_->Run(); });
  return true;
}

void TDebugLogServer::Stop() {
  if (thread_.joinable()) {
    server_->Stop();
    thread_.join();
    server_->EndWorkers();
  }
}
