// TDebugLogServer: the agent's HTTP switch of its extra logging.
//
// GET /DebugLog?Enable=true|false sets DebugLogEnabled (LogUnitEx.h), logs
// the switch to the service and debug channels and answers 200 with the new
// value ("true"/"false"); GET /DebugLog without Enable answers the current
// value; any other Enable value answers 400 (DebugLogQuery.h). The address 0.0.0.0 listens on
// all interfaces. Start binds and serves on its own thread; Stop ends it.
// Not copyable; Start and Stop from one thread.
#pragma once

#include <memory>
#include <string>
#include <thread>

// The HTTP server of the build's system: cpp-httplib here, Winsock on
// Windows, where that library does not reach.
class TDebugLogListener;

class TDebugLogServer {
 public:
  TDebugLogServer();
  ~TDebugLogServer();
  TDebugLogServer(const TDebugLogServer&) = delete;
  TDebugLogServer& operator=(const TDebugLogServer&) = delete;

  // False when the address and port cannot be bound.
  bool Start(const std::string& address, int port);
  void Stop();

 private:
  std::unique_ptr<TDebugLogListener> server_;
  std::thread thread_;
};
