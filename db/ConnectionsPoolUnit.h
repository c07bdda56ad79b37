// ConnectionsPoolUnit: TConnectionsPool, the only way the program obtains a
// TDBConnection.
//
// What the calls promise:
// - SetConnectionParams stores a copy of the nine settings; connections
//   already in the pool keep the settings they were opened with.
// - GetFreeConnection lends an idle connection of the wanted kind (the one
//   given back first) or opens a new one, and tests it with CheckOnline
//   before lending it. A connection that cannot be revived is destroyed;
//   the failure is raised again only when needRaizeException is true, else
//   the answer is nullptr (nothing is logged). There is no size limit and
//   no waiting for other borrowers. Waiting for the server is bounded (see
//   TPoolTimeouts): a connection attempt by Connect, the test by Test; a
//   server that is down, black-holed or frozen makes the loan fail within
//   Test + Connect, with an error that says so.
// - ReleaseConnection takes a connection back: queries its borrower left
//   attached are reported once to the error channel (EReleaseConnection
//   through LogException), the connection is rolled back and kept as idle;
//   one that cannot be rolled back is destroyed. Nothing reaches the
//   caller. nullptr, a connection given back a second time (also after the
//   first give-back destroyed it) and one that no pool lent are ignored
//   without being read: only connections on the process-wide list of loans
//   are touched. (Once a destroyed connection's address is lent again, a
//   stale second give-back cannot be told from the new loan's.)
// - An idle connection lets go of what it holds on the server (its cached
//   prepared statements, which keep an administrator from dropping the
//   tables they read, and the read transaction kept for reuse) once it has
//   been idle for TPoolTimeouts::IdleTidy: at once when that is zero, else
//   on the pool's tidy-up thread. A busy window keeps both across loans.
// - ReCreateConnectionPool puts an empty pool in place of the current one
//   and destroys the old one: its idle connections at once, while its lent
//   connections are detached: each stays valid for its borrower and is
//   destroyed when given back. Nothing waits for a borrower, so threads that
//   test the database while others hold connections cannot deadlock, and no
//   connection is used after it was destroyed. ConnectionParams is kept.
// - Creating a pool object sets DBDebugHook to LogDebug; destroying it
//   clears the hook again.
//
// Time-outs are process-wide, read when a connection is opened (Connect,
// Test) or given back (IdleTidy); SetTimeouts may be called at any time.
//
// Ownership: the pool owns every connection in its lists; a lent connection
// is used only by its borrower until given back (exactly once), preferably
// through TBorrowedConnection, which gives it back when it leaves scope.
//
// Thread-safety: every class-level operation may be called from any thread.
// Each of the two lists has its own lock, held only around list operations;
// a third lock (the pool lock) guards the process-wide pool reference and
// ConnectionParams, so SetConnectionParams and the reading of the settings
// by a new connection never race. No lock is held while another is taken,
// nor while connecting, pinging, rolling back or destroying a connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "db/tmpQuery.h"
#include "platform/Exception.h"

// The connection settings, in this order. For ctFB: Database (path or alias
// on the server), Protocol ("TCPIP" in any letter case is turned into
// "TCP"), Server, Port (decimal, must not be empty), CharacterSet, PageSize
// (carried, not used), UserName, Password, VendorLib (client library path,
// passed on as is, also when empty).
struct TMyConnectionParams {
  std::string Database;
  std::string Protocol;
  std::string Server;
  std::string Port;
  std::string CharacterSet;
  std::string PageSize;
  std::string UserName;
  std::string Password;
  std::string VendorLib;

  friend bool operator==(const TMyConnectionParams&, const TMyConnectionParams&) = default;
};

// Bounds on waiting for the database server. Zero switches one off.
struct TPoolTimeouts {
  // A connection attempt: the TCP connection and the server's first answer.
  std::chrono::milliseconds Connect{5000};
  // The test before a loan (a ping) and the closing of a connection.
  std::chrono::milliseconds Test{3000};
  // How long a given-back connection keeps its statements and transaction.
  std::chrono::milliseconds IdleTidy{5000};

  friend bool operator==(const TPoolTimeouts&, const TPoolTimeouts&) = default;
};

// A connection was to be opened before a port was set: "DB is not
// Initialization".
OXBRIN_DECLARE_EXCEPTION(EDBNotInitialization, Exception);
// A connection came back with queries still attached to it.
OXBRIN_DECLARE_EXCEPTION(EReleaseConnection, Exception);

class TConnectionsPool {
 public:
  // ---- class-level operations (they act on the process-wide pool) ----
  static void SetConnectionParams(const TMyConnectionParams& AConnectionParams);
  static TDBConnection* GetFreeConnection(bool needRaizeException, TCvnConnectionType cbType);
  static void ReleaseConnection(TDBConnection* Con, const std::string& Context);
  static void ReCreateConnectionPool();

  // A copy of ConnectionParams (the stored "TCP" included).
  static TMyConnectionParams ConnectionParams();

  static void SetTimeouts(const TPoolTimeouts& timeouts);
  static TPoolTimeouts Timeouts();

  // Program start and end: the entry creates the empty pool after the log
  // engine and destroys it (then clears ConnectionParams) before the log
  // engine. An operation called while there is no pool creates one.
  static void StartConnectionsPool();
  static void ShutdownConnectionsPool();

  // Sizes of the current pool's lists (diagnostics and tests).
  static std::size_t FreeCount();
  static std::size_t BusyCount();

  // ---- the pool object ----
  ~TConnectionsPool();
  TConnectionsPool(const TConnectionsPool&) = delete;
  TConnectionsPool& operator=(const TConnectionsPool&) = delete;

 private:
  class TPooled;
  // set_hook false: the caller sets DBDebugHook once the old pool is gone.
  explicit TConnectionsPool(bool set_hook);
  static std::shared_ptr<TConnectionsPool> Current();
  static std::unique_ptr<TPooled> CreateConnection(TCvnConnectionType cbType);
  // The destruction of the pool's contents: idle connections destroyed
  // (head first), lent ones detached, DBDebugHook cleared. Idempotent.
  void Close() noexcept;
  // Tidies the idle connections whose time has come; answers when the next
  // one's comes (time_point::max() when none waits).
  std::chrono::steady_clock::time_point TidyIdle(std::chrono::steady_clock::time_point now);
  friend class TIdleTidyThread;

  // Connections lent out, in the order they were lent.
  std::mutex FBusyLock;
  std::list<std::unique_ptr<TPooled>> ListBusy;
  bool FBusyClosed = false;
  // Idle connections, oldest release first.
  std::mutex FFreeLock;
  std::list<std::unique_ptr<TPooled>> ListFree;
  bool FFreeClosed = false;
  std::uint64_t FReleaseCount = 0;  // under FFreeLock: orders the idle list
  std::atomic<bool> FClosed{false};
};

// Scope guard of one loan: borrows a connection on construction and gives it
// back (with Context) when it leaves scope. Holds nullptr when the pool gave
// none. Not copyable; movable.
class TBorrowedConnection {
 public:
  explicit TBorrowedConnection(TCvnConnectionType cbType = ctFB, bool needRaizeException = false,
                               std::string Context = "")
      : FCon(TConnectionsPool::GetFreeConnection(needRaizeException, cbType)),
        FContext(std::move(Context)) {}
  ~TBorrowedConnection() { TConnectionsPool::ReleaseConnection(FCon, FContext); }
  TBorrowedConnection(TBorrowedConnection&& other) noexcept
      : FCon(std::exchange(other.FCon, nullptr)), FContext(std::move(other.FContext)) {}
  TBorrowedConnection& operator=(TBorrowedConnection&&) = delete;
  TBorrowedConnection(const TBorrowedConnection&) = delete;
  TBorrowedConnection& operator=(const TBorrowedConnection&) = delete;

  TDBConnection* get() const { return FCon; }
  TDBConnection* operator->() const { return FCon; }
  TDBConnection& operator*() const { return *FCon; }
  explicit operator bool() const { return FCon != nullptr; }

 private:
  TDBConnection* FCon;
  std::string FContext;
};
