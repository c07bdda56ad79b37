// DBComponents: the connection, transaction and query components that
// TDBConnection is built from.
//
// TUniConnection: one physical connection through the driver named by
//   ProviderName ("InterBase" for Firebird, "MySQL" for the MySQL protocol),
//   configured by plain fields and provider options (SpecificOptions:
//   "Charset", "UseUnicode", "Protocol", "ClientLibrary"). It keeps a small
//   cache of prepared statements (checked out while a query runs one, given
//   back after) and the list of queries attached to it (DataSetCount /
//   DataSets), which the connection pool reads when a connection comes back.
//   Disconnecting or destroying it frees the cache; attached queries stay
//   valid objects (their fetched rows stay readable) but lose the
//   connection.
// TUniTransaction: one of the connection's two transaction slots (Read or
//   Update) with its mode (read-only switch, isolation level, "Params").
//   A mode change applies from the next start. Destroying an active
//   transaction rolls it back (errors swallowed).
// TUniQuery: a statement with named parameters and, once opened, all its
//   rows in memory (fetched at Open; FetchLimit stops early). RecordCount is
//   the number of rows fetched; the current row moves with First/Next.
//   AfterFetch runs once after the rows of an Open are in; AfterExecute
//   after Execute. Every query is owned by its creator; destroying it
//   detaches it from its connection.
//
// Ownership: the creator owns each component; a transaction and a query
// borrow their connection, which must outlive them or be destroyed first
// (then they are detached). Thread-safety: a connection with its
// transactions and queries is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/Driver.h"
#include "db/SqlParams.h"
#include "db/Variant.h"

class TUniQuery;
class TUniTransaction;

class TUniConnection {
 public:
  TUniConnection();
  ~TUniConnection();
  TUniConnection(const TUniConnection&) = delete;
  TUniConnection& operator=(const TUniConnection&) = delete;

  std::string ProviderName;  // "InterBase" or "MySQL"
  std::string Username;
  std::string Password;
  std::string Server;
  int Port = 0;
  std::string Database;
  // "Charset", "UseUnicode", "Protocol", "ClientLibrary"; others are passed
  // to the driver as extra options.
  db::TOptionMap SpecificOptions;
  bool AutoCommit = true;  // kept for the caller; statements never commit by themselves
  // Bounds on waiting for the server (zero: none of our own): a connection
  // attempt, and a ping or the closing of the session (db/Driver.h).
  std::chrono::milliseconds ConnectTimeout{0};
  std::chrono::milliseconds CallTimeout{0};
  TUniTransaction* DefaultTransaction = nullptr;

  // Creates the provider's driver and connects. Throws EDatabaseError for an
  // unknown provider and whatever the driver throws.
  void Connect();
  // Frees the statement cache and closes the session; never throws.
  void Disconnect() noexcept;
  // As the driver knows it: true until a failure showed the session dead.
  bool Connected() const;
  // Connect() when not connected; Disconnect() for false.
  void SetConnected(bool value);
  // A real round trip; a dead session is disconnected and EDatabaseError
  // "Connection lost" is raised.
  void Ping();

  int DataSetCount() const { return static_cast<int>(datasets_.size()); }
  TUniQuery* DataSets(int index) const;

  // The live driver session, or nullptr when not connected.
  db::IDriverConnection* Driver() const { return connected_ ? driver_.get() : nullptr; }
  // The provider of this connection describes parameters on prepare.
  bool DescribesParams() const;

  // Statement cache: a prepared statement for sql, taken from the cache or
  // freshly prepared, together with its parsed parameter names. Give it
  // back with ReturnStatement when done (it may be dropped instead).
  struct TPrepared {
    db::TParsedSql Parsed;
    std::unique_ptr<db::IDriverStatement> Statement;
  };
  std::unique_ptr<TPrepared> TakeStatement(const std::string& sql);
  void ReturnStatement(const std::string& sql, std::unique_ptr<TPrepared> p) noexcept;
  void ClearStatementCache() noexcept;
  // Lets go of everything the session holds on the server between units of
  // work: the cached statements (a prepared statement keeps the tables it
  // reads from being dropped) and the transaction the driver keeps for
  // reuse. The next use prepares and starts afresh. Never throws.
  void ReleaseIdleResources() noexcept;
  std::size_t CachedStatementCount() const { return cache_.size(); }
  // Number of cached statements per connection at most.
  static constexpr std::size_t kStatementCacheSize = 64;

 private:
  friend class TUniQuery;
  void Attach(TUniQuery* q);
  void Detach(TUniQuery* q) noexcept;
  db::IDriverConnection& LiveDriver();

  std::unique_ptr<db::IDriverConnection> driver_;
  bool connected_ = false;
  std::vector<TUniQuery*> datasets_;
  std::unordered_map<std::string, std::unique_ptr<TPrepared>> cache_;
  std::list<std::string> cache_order_;  // oldest first
};

class TUniTransaction {
 public:
  TUniTransaction(TUniConnection* connection, db::TTrSlot slot);
  ~TUniTransaction();
  TUniTransaction(const TUniTransaction&) = delete;
  TUniTransaction& operator=(const TUniTransaction&) = delete;

  TUniConnection* Connection() const { return connection_; }
  db::TTrSlot Slot() const { return slot_; }

  bool ReadOnly = false;
  db::TIsolationLevel IsolationLevel = db::TIsolationLevel::ReadCommitted;
  db::TOptionMap SpecificOptions;  // "Params" for the custom level

  // Starts with the current mode; throws when already active or not
  // connected.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool Active() const;

 private:
  TUniConnection* connection_;
  db::TTrSlot slot_;
};

enum TLockMode { lmNone, lmOptimistic, lmPessimistic };

struct TUniParam {
  std::string Name;
  VarType DataType = VarType::Unassigned;  // as described by the server
  int Size = 0;  // declared size in characters (text parameters of a prepared query)
  Variant Value;
};

class TField;

class TUniQuery {
 public:
  TUniQuery() = default;
  ~TUniQuery();
  TUniQuery(const TUniQuery&) = delete;
  TUniQuery& operator=(const TUniQuery&) = delete;

  // Attaching to a connection counts the query in its DataSetCount.
  void SetConnection(TUniConnection* connection);
  TUniConnection* Connection() const { return connection_; }
  void SetTransaction(TUniTransaction* transaction) { transaction_ = transaction; }
  TUniTransaction* Transaction() const { return transaction_; }

  TLockMode LockMode = lmNone;
  std::function<void(TUniQuery&)> AfterFetch;
  std::function<void(TUniQuery&)> AfterExecute;
  // Asked once at the start of every fetch: the number of rows after which
  // fetching stops (0: all rows).
  std::function<std::size_t()> FetchLimit;

  // Setting the text closes the query and lists its parameters (unprepared,
  // sizes 0).
  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return sql_; }

  // Describes the parameters through the server (sizes and types) when the
  // provider does so; a no-op when already prepared.
  void Prepare();
  bool Prepared() const { return prepared_; }

  std::vector<TUniParam>& Params() { return params_; }
  const std::vector<TUniParam>& Params() const { return params_; }
  // First parameter of that name (case-insensitive), or nullptr.
  TUniParam* FindParam(const std::string& name);

  // Runs the statement in its transaction (the connection's default one when
  // none is set; it is started when inactive) and fetches its rows.
  void Open();
  // Runs a statement that returns no rows (or ignores them).
  void Execute();
  void Close() noexcept;
  bool Active() const { return active_; }

  int RecordCount() const { return static_cast<int>(rows_.RowCount()); }
  std::int64_t RowsAffected() const { return rows_affected_; }
  bool IsEmpty() const { return rows_.RowCount() == 0; }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // 1-based number of the current row; 0 when there is none.
  int RecNo() const { return IsEmpty() ? 0 : static_cast<int>(cur_) + 1; }
  void First();
  void Next();
  void Prior();
  void Last();

  int FieldCount() const { return static_cast<int>(field_names_.size()); }
  TField Fields(int index) const;
  // Throws EDatabaseError "Field 'X' not found" when missing.
  TField FieldByName(const std::string& name) const;
  int FieldIndex(const std::string& name) const;  // -1 when missing
  // Unique names: a repeated name gets its number appended ("ID", "ID1").
  const std::vector<std::string>& FieldNames() const { return field_names_; }

  // No data-aware controls exist here; kept so callers read as intended.
  void DisableControls() { controls_disabled_ = true; }
  void EnableControls() { controls_disabled_ = false; }
  bool ControlsDisabled() const { return controls_disabled_; }

  // The fetched rows (valid while the query lives and is not re-opened).
  const db::TRowSet& Rows() const { return rows_; }

 private:
  friend class TUniConnection;
  friend class TField;
  void DetachConnection() noexcept;
  TUniTransaction* EffectiveTransaction() const;
  std::vector<Variant> ParamValues() const;
  void Run(bool fetch);

  TUniConnection* connection_ = nullptr;
  TUniTransaction* transaction_ = nullptr;
  std::string sql_;
  std::vector<TUniParam> params_;
  bool prepared_ = false;
  bool active_ = false;
  bool controls_disabled_ = false;
  db::TRowSet rows_;
  std::vector<std::string> field_names_;
  std::size_t cur_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::int64_t rows_affected_ = 0;
};

// A view of one column of a query's current row. Reading a field of a query
// without a current row raises EDatabaseError. A null reads as 0, 0.0, ""
// or date zero through the typed readers and as Null through AsVariant.
class TField {
 public:
  TField(const TUniQuery* q, int index) : q_(q), index_(index) {}
  const std::string& FieldName() const;
  bool IsNull() const;
  Variant AsVariant() const;
  std::int64_t AsLargeInt() const;
  std::int32_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  std::string AsBytes() const;

 private:
  std::size_t Row() const;
  const TUniQuery* q_;
  int index_;
};
