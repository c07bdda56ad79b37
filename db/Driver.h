// Driver: the backend interface under TUniConnection / TDBConnection.
//
// A driver connection (IDriverConnection) is one physical session with a
// database server: one attachment with two transaction slots, Read and
// Update, that can be active at the same time. db/firebird/ implements it
// over the Firebird OO API, db/mysql/ over the MariaDB client.
//
// What each side promises:
// - Connect() either leaves the session open or throws (EDatabaseError or
//   a subclass) and leaves it closed, within ConnectTimeout when one is
//   given. Disconnect() never throws, is bounded by CallTimeout, and may be
//   called on a dead or closed session.
// - SQL reaching Prepare() is positional: every parameter is a '?' (the
//   named ":name" form is turned into '?' above the driver by
//   ParseSqlParams, db/SqlParams.h). Prepare() describes the input
//   parameters (kind and declared size in characters) and the result
//   columns, and throws on a server error.
// - A statement runs in the slot given to Execute(); the slot must have been
//   started. Rows are appended to a TRowSet by Fetch(); text arrives as
//   UTF-8 whatever the connection character set.
// - Ownership: a statement belongs to whoever Prepare()d it and must be
//   destroyed before its connection; the connection never destroys
//   statements behind the holder's back. Blobs travel whole, as Text (text
//   blobs) or Bytes values.
// - Errors are exceptions derived from EDatabaseError carrying the server's
//   text; Ping() is the only call that answers a dead session with false
//   instead of throwing.
//
// Thread-safety: one connection and its statements are used by one thread
// at a time; different connections may be used from different threads at
// once. The driver registry (RegisterDriverFactory / FindDriverFactory) is
// thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/Variant.h"
#include "platform/Exception.h"

// Every failure of a driver or of the server.
OXBRIN_DECLARE_EXCEPTION(EDatabaseError, Exception);

// A failure reported by the server or the client library, with its primary
// error code (Firebird gds code, MySQL error number; 0 when none).
class EDBServerError : public EDatabaseError {
 public:
  EDBServerError(const std::string& message, std::int64_t code)
      : EDatabaseError(message), ErrorCode(code) {}
  const char* ClassName() const noexcept override { return "EDBServerError"; }
  std::int64_t ErrorCode;
};

// The client library file could not be loaded or is not a client library.
OXBRIN_DECLARE_EXCEPTION(EClientLibraryError, EDatabaseError);

namespace db {

// Case-insensitive (ASCII) ordering for option names.
struct TCaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
};
using TOptionMap = std::map<std::string, std::string, TCaseInsensitiveLess>;

struct TConnectParams {
  std::string Server;    // host name or address; empty: local
  int Port = 0;          // 0: the client's default
  std::string Database;  // path or alias on the server
  std::string UserName;
  std::string Password;
  std::string CharacterSet;   // connection character set ("UTF8", "WIN1251"); empty: NONE
  std::string ClientLibrary;  // path of the client library; empty: the platform default
  std::string Protocol;       // "TCP", "" ... (see the driver)
  TOptionMap Extra;           // further provider options, passed through
  // Bounds on waiting for the server (zero: the client library's own, which
  // may be minutes or none): ConnectTimeout for a connection attempt (the
  // TCP connection and the server's first answer), CallTimeout for a ping,
  // a rollback and for closing the session. A bound that passes fails the call with a
  // text saying so; a session whose call was cut off is dead.
  std::chrono::milliseconds ConnectTimeout{0};
  std::chrono::milliseconds CallTimeout{0};
};

enum class TTrSlot : std::uint8_t { Read = 0, Update = 1 };

enum class TIsolationLevel : std::uint8_t { ReadCommitted, Custom };

struct TTransactionOptions {
  bool ReadOnly = false;
  TIsolationLevel Isolation = TIsolationLevel::ReadCommitted;
  // Custom only: "isc_tpb_lock_timeout=5;isc_tpb_read_committed;..."; names
  // with or without the isc_tpb_ prefix, separated by ';' or ','.
  std::string Params;
};

// One input parameter as the server described it.
struct TParamDesc {
  VarType Kind = VarType::Unassigned;  // the value kind the server expects
  int Size = 0;                        // declared size in characters for CHAR/VARCHAR, else 0
};

// One result column.
struct TColumnDesc {
  std::string Name;  // the column's alias (or name) as the server gives it
  VarType Kind = VarType::Unassigned;
  int Size = 0;  // declared size in characters for text columns, else 0
};

// Fetched rows: a compact cell store (one cell array, one byte arena), so a
// fetch costs no allocation per row beyond amortised growth.
class TRowSet {
 public:
  void Clear();
  void Reserve(size_t rows, size_t columns);
  // Rows are appended cell by cell between BeginRow and EndRow; EndRow
  // checks that every row has the same number of cells.
  void BeginRow();
  void AddNull();
  void AddBoolean(bool v);
  void AddInt32(std::int32_t v);
  void AddInt64(std::int64_t v);
  void AddDouble(double v);
  void AddDateTime(TDateTime v);
  void AddText(std::string_view utf8);
  void AddBytes(std::string_view bytes);
  // Reserves n bytes of text for the cell and returns where to write them
  // (valid until the next Add...).
  char* AddTextSpace(size_t n);
  void EndRow();
  // Drops the row begun by BeginRow (after a failed conversion).
  void CancelRow();

  size_t RowCount() const { return rows_; }
  size_t ColumnCount() const { return columns_; }
  VarType Kind(size_t row, size_t col) const { return Cell(row, col).kind; }
  bool IsNull(size_t row, size_t col) const { return Kind(row, col) == VarType::Null; }
  Variant Get(size_t row, size_t col) const;
  // Text or bytes of a Text/Bytes cell without a copy; empty for others.
  std::string_view View(size_t row, size_t col) const;
  // Typed reads with the field rules: a null reads as 0 / 0.0 / "" / zero.
  std::int64_t AsInt64(size_t row, size_t col) const;
  double AsDouble(size_t row, size_t col) const;
  std::string AsString(size_t row, size_t col) const;
  TDateTime AsDateTime(size_t row, size_t col) const;

 private:
  struct TCell {
    VarType kind;
    std::uint32_t len;
    union {
      std::int64_t i;
      double d;
      std::uint64_t off;
    };
  };
  const TCell& Cell(size_t row, size_t col) const { return cells_[row * columns_ + col]; }
  TCell& Push(VarType k);
  std::vector<TCell> cells_;
  std::string arena_;
  size_t rows_ = 0;
  size_t columns_ = 0;
  size_t row_start_ = 0;
};

class IDriverStatement {
 public:
  virtual ~IDriverStatement() = default;
  // One entry per '?' in the text, in order.
  virtual const std::vector<TParamDesc>& InputParams() const = 0;
  // Result columns; empty for statements without a result.
  virtual const std::vector<TColumnDesc>& Columns() const = 0;
  // True for statements that open a cursor (select, selectable procedure).
  virtual bool HasCursor() const = 0;
  // Runs the statement in slot with params (one per InputParams entry;
  // Unassigned and Null both send a null). A statement with a cursor
  // leaves it open for Fetch; one that returns a single row (execute
  // procedure, returning) keeps that row for the first Fetch. A cursor
  // still open from an earlier Execute is closed first.
  virtual void Execute(TTrSlot slot, std::span<const Variant> params) = 0;
  // Appends at most max_rows rows to rows; returns how many it appended;
  // 0 means the end was reached (the cursor is then closed).
  virtual size_t Fetch(TRowSet& rows, size_t max_rows) = 0;
  // Closes an open cursor; never throws.
  virtual void CloseCursor() noexcept = 0;
  // Rows inserted, updated or deleted by the last Execute.
  virtual std::int64_t RowsAffected() const = 0;
};

class IDriverConnection {
 public:
  virtual ~IDriverConnection() = default;
  // "InterBase" for Firebird, "MySQL" for the MySQL protocol.
  virtual const char* ProviderName() const = 0;
  virtual void Connect(const TConnectParams& params) = 0;
  virtual void Disconnect() noexcept = 0;
  virtual bool Connected() const = 0;
  // A real round trip; false when the session is dead or did not answer
  // within CallTimeout (never throws).
  virtual bool Ping() noexcept = 0;
  // Lets go of what the session keeps on the server between units of work
  // to spare round trips (a finished read transaction kept for reuse), so
  // an idle session holds no transaction. Never throws; bounded by
  // CallTimeout.
  virtual void EndIdleTransactions() noexcept {}
  // Whether the Update slot exists (false for the MySQL driver).
  virtual bool SupportsUpdateTransaction() const = 0;
  // Whether prepared statements describe their parameters' sizes.
  virtual bool DescribesParams() const = 0;

  virtual void StartTransaction(TTrSlot slot, const TTransactionOptions& options) = 0;
  virtual bool InTransaction(TTrSlot slot) const = 0;
  // Ends the slot's transaction; on a failure the transaction is gone as
  // well (released) and the error propagates.
  virtual void Commit(TTrSlot slot) = 0;
  virtual void Rollback(TTrSlot slot) = 0;

  // Prepares positional SQL. A transaction is needed by some servers to
  // prepare: the driver uses an active slot or a short one of its own.
  virtual std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) = 0;
  // Runs one statement without parameters or result (DDL in scripts).
  virtual void ExecuteImmediate(TTrSlot slot, const std::string& sql) = 0;
};

using TDriverFactory = std::unique_ptr<IDriverConnection> (*)();

// Registers the factory for a provider name ("InterBase", "MySQL"); the
// Firebird driver is registered from the start. Replaces an earlier one.
void RegisterDriverFactory(const std::string& provider, TDriverFactory factory);
// The factory for a provider (names compare without regard to case), or
// nullptr.
TDriverFactory FindDriverFactory(const std::string& provider);

}  // namespace db
