#include "agent/DebugLogServer.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>

#include "agent/DebugLogRequest.h"

class TDebugLogListener : public httplib::Server {};

TDebugLogServer::TDebugLogServer(const TDebugLogServerLimits& limits)
    : server_(std::make_unique<TDebugLogListener>()) {
  // The library's defaults (8 workers, 5 s per read, 5 requests and 5 s of
  // waiting per connection) let eight clients sending a byte every few
  // seconds shut the switch out for as long as they like.
  const unsigned workers = std::max(1u, limits.Workers);
  server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  const auto timeout = std::max(limits.ReadTimeout, std::chrono::milliseconds(1));
  server_->set_read_timeout(timeout);
  // The wait for a connection's first byte: whole seconds only, at least one.
  server_->set_keep_alive_timeout(
      std::max<std::time_t>(1, std::chrono::ceil<std::chrono::seconds>(timeout).count()));
  server_->set_keep_alive_max_count(std::max(1u, limits.KeepAliveRequests));
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second
  // agent share a port that another program already listens on.
  server_->set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = sock;
  });
  server_->Get("/DebugLog", [](const httplib::Request& req, httplib::Response& res) {
    // The query as it came: the library's own parameter split reads
    // "Enable=false=true" as true.
    const std::size_t q = req.target.find('?');
    const TDebugLogAnswer answer = AnswerDebugLogRequest(
        q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1));
    res.status = answer.Status;
    res.set_content(answer.Body, "text/plain");
  });
}

TDebugLogServer::~TDebugLogServer() { Stop(); }

bool TDebugLogServer::Start(const std::string& address, int port) {
  if (!server_->bind_to_port(address.c_str(), port)) return false;
  // The library listens with a queue of 5: a burst of connections (slow
  // clients among them) would fill it, and the switch's connection attempt
  // would be dropped and retried a second later. A listening socket takes a
  // longer queue when asked again.
  if (listen_socket_ != -1) ::listen(static_cast<socket_t>(listen_socket_), SOMAXCONN);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

void TDebugLogServer::Stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}
