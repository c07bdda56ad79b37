// TDebugLogServer: the agent's HTTP switch of its extra logging.
//
// GET /DebugLog?Enable=true|false sets DebugLogEnabled (LogUnitEx.h), logs
// the switch to the service and debug channels and answers 200 with the new
// value ("true"/"false"); GET /DebugLog without Enable answers the current
// value; any other Enable value answers 400 (DebugLogQuery.h). The address 0.0.0.0 listens on
// all interfaces. Start binds and serves on its own thread; Stop ends it.
// Not copyable; Start and Stop from one thread.
//
// Slow clients: every connection is served by one of Workers threads. A
// client that sends nothing for ReadTimeout (also before its first byte) is
// dropped, and a connection carries one request, so nobody holds a worker
// between requests. So up to Workers - 1 clients that trickle their header
// byte by byte leave a switch request its worker at once, and more of them
// hold a worker for at most ReadTimeout after each byte they send. The
// listening socket queues up to SOMAXCONN connections, so a burst of them
// does not turn the switch's connection away.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// The HTTP server of the build's system: cpp-httplib here, Winsock on
// Windows, where that library does not reach.
class TDebugLogListener;

struct TDebugLogServerLimits {
  std::chrono::milliseconds ReadTimeout{2000};
  unsigned Workers = 64;
  // Requests one connection may carry.
  unsigned KeepAliveRequests = 1;
};

class TDebugLogServer {
 public:
  explicit TDebugLogServer(const TDebugLogServerLimits& limits = {});
  ~TDebugLogServer();
  TDebugLogServer(const TDebugLogServer&) = delete;
  TDebugLogServer& operator=(const TDebugLogServer&) = delete;

  // False when the address and port cannot be bound.
  bool Start(const std::string& address, int port);
  void Stop();

 private:
  std::unique_ptr<TDebugLogListener> server_;
  std::intptr_t listen_socket_ = -1;  // the library's listening socket
  std::thread thread_;
};
