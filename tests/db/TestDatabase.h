// TestDatabase: real databases on a private Firebird server for tests.
//
// TTestServer describes a running private server (scripts/firebird-server.sh)
// from its state file. SharedTestServer() is the one the CTest fixture
// "firebird" started (DIR from OXBRIN_FB_STATE_DIR, else the build's
// folder); it fails the test with a clear message when none runs.
// TOwnTestServer starts a server of the test's own in a temporary folder,
// which the test may stop, kill and start again on the same port.
//
// TTestDatabase creates a fresh database (UTF8) on a server, runs the
// project's schema in it (db/schema/main.sql) unless told not to, and drops
// it when it goes out of scope. Connect() opens a TDBConnection on it wired
// as the connection pool wires one (read and update transactions).
//
// Not thread-safe; one object per test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/Driver.h"
#include "db/tmpQuery.h"

struct TTestServer {
  std::string StateDir;
  std::string Host = "127.0.0.1";
  int Port = 0;
  std::string User = "SYSDBA";
  std::string Password;
  std::string Root;
  int Pid = 0;  // the server process
};

// Reads DIR/server.env; throws std::runtime_error when it is missing.
TTestServer ReadTestServer(const std::string& state_dir);
const TTestServer& SharedTestServer();
// Runs scripts/firebird-server.sh with the arguments; returns its exit code.
int RunServerScript(const std::string& args);
// The project's schema file.
std::string SchemaFile();

class TOwnTestServer {
 public:
  TOwnTestServer();   // started
  ~TOwnTestServer();  // stopped and its folder removed
  TOwnTestServer(const TOwnTestServer&) = delete;
  TOwnTestServer& operator=(const TOwnTestServer&) = delete;
  const TTestServer& Server() const { return server_; }
  void Start();  // again, on the same port
  void Kill();   // SIGKILL, no waiting for a graceful end
  void Stop();   // graceful (SIGTERM, SIGKILL after 5 s)
  // SIGSTOP / SIGCONT: a frozen server keeps its connections open and
  // answers nothing (the kernel still accepts new TCP connections for it).
  void Freeze();
  void Thaw();

 private:
  std::string dir_;
  TTestServer server_;
};

// TDBConnection with its switches readable and its components wired the way
// the connection pool does it.
class TTestConnection : public TDBConnection {
 public:
  using TDBConnection::TDBConnection;
  bool ForceWTValue() const { return ForceWT; }
  bool HugeErrorDisabled() const { return FDisableHugeDatasetError; }
  // ctFB wiring: provider "InterBase", options, connect, FRdTr, FUpTr.
  void Open(const db::TConnectParams& p);
};

// Collects the lines sent to DBDebugHook while it lives (one at a time).
class THookRecorder {
 public:
  THookRecorder();
  ~THookRecorder();
  THookRecorder(const THookRecorder&) = delete;
  THookRecorder& operator=(const THookRecorder&) = delete;
  std::vector<std::string> Lines() const;
  void Clear();
};

class TTestDatabase {
 public:
  explicit TTestDatabase(const TTestServer& server = SharedTestServer(), bool with_schema = true);
  ~TTestDatabase();
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  const std::string& Path() const { return path_; }
  // Parameters of a TCP connection to this database as SYSDBA.
  db::TConnectParams Params(const std::string& charset = "UTF8") const;
  std::unique_ptr<TTestConnection> Connect(const std::string& charset = "UTF8") const;

 private:
  TTestServer server_;
  std::string path_;
};
