#include "agent/DebugLogServer.h"

#include <httplib.h>

#include "agent/DebugLogRequest.h"

class TDebugLogListener : public httplib::Server {};

TDebugLogServer::TDebugLogServer() : server_(std::make_unique<TDebugLogListener>()) {
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second
  // agent share a port that another program already listens on.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

void TDebugLogServer::Stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}
