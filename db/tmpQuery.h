// tmpQuery: TDBConnection, the one object through which the program talks
// SQL, with its statement builders, metadata checks and the column-name
// cache.
//
// A TDBConnection wraps one connection component (FCon) with a read
// transaction (FRdTr: read-only, read committed, the default one) and an
// update transaction (FUpTr: read-write, read committed; none on ctSphinx).
// The connection pool creates and connects the components right after
// construction (it is a friend); the connection owns them and destroys FRdTr,
// then FUpTr, then FCon.
//
// Every query and result set handed out belongs to the caller (unique_ptr).
// Queries created for writing (or under ForceWT) run in FUpTr, which stays
// active until Commit or Rollback; nothing commits by itself.
//
// Guards: every query reports through DBDebugHook when more than 2000 rows
// were fetched ("BIG DataSet ...") and aborts above 20000 ("HUGE DataSet
// ...", then "Huge DataSet detected! Abort operation!") unless
// DisableHugeDatasetError was called in the current unit of work; a query
// created for writing reports above 50 affected rows ("BIG Update ...") and
// fails above 500 ("HUGE Update ...", then "Huge Update detected! Abort
// operation!") after the statement ran.
//
// Thread-safety: one TDBConnection is used by one thread at a time (the pool
// lends it to one borrower). DBDebugHook is read without a lock and written
// only by the pool. TableFieldsCache has its own lock. The builders are
// pure functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/DBComponents.h"
#include "db/Variant.h"

enum TCvnConnectionType { ctFB, ctSphinx };

// Value arrays: Vals[i] is bound to the parameter named ValNames[i].
using TVals = std::vector<Variant>;
using TValNames = std::vector<std::string>;
using TStrings = std::vector<std::string>;

// Result sets are queries that have been opened.
using TDataSet = TUniQuery;

// Receives the guards' warning lines when set. The pool sets it when its
// object is created and clears it when destroyed.
using TDBDebugHook = void (*)(const std::string& text);
extern std::atomic<TDBDebugHook> DBDebugHook;

class TConnectionsPool;

class TDBConnection {
 public:
  explicit TDBConnection(TCvnConnectionType cbType);
  virtual ~TDBConnection();
  TDBConnection(const TDBConnection&) = delete;
  TDBConnection& operator=(const TDBConnection&) = delete;

  TCvnConnectionType CvnConnectionType() const { return FCvnConnectionType; }
  std::int64_t SimpleTag = 0;

  // A query bound to FUpTr (started when needed) unless ReadOnly and not
  // ForceWT, then to FRdTr; not prepared, not opened.
  virtual std::unique_ptr<TUniQuery> CreateTempQuery(const std::string& SQL, bool ReadOnly);
  // The same with its parameters bound from Vals by the names in ValNames
  // (case-insensitive); raises "Не удается найти параметр <name> в запросе
  // <SQL>" for a parameter without a value.
  virtual std::unique_ptr<TUniQuery> CreateTempQuery(const std::string& SQL, bool ReadOnly,
                                                     const TVals& Vals, const TValNames& ValNames);

  std::unique_ptr<TDataSet> GiveMeResultSet(const std::string& SQL, const TVals& Vals,
                                            const TValNames& ValNames);
  std::unique_ptr<TDataSet> GiveMeResultSet(const std::string& SQL, const TVals& Vals = {});

  // First column of the first row; on no row: Unassigned, 0, 0.0, "", zero.
  Variant FastSQLVal(const std::string& SQL, const TVals& Vals = {});
  std::int64_t FastSQLInt(const std::string& SQL, const TVals& Vals = {});
  double FastSQLFlt(const std::string& SQL, const TVals& Vals = {});
  std::string FastSQLStr(const std::string& SQL, const TVals& Vals = {});
  TDateTime FastSQLDt(const std::string& SQL, const TVals& Vals = {});

  bool ExecuteSQL(const std::string& SQL, const TVals& Vals, const TValNames& ValNames,
                  bool ReadOnly);
  bool ExecuteSQL(const std::string& SQL, const TVals& Vals, bool ReadOnly);
  // Statements of the script run in FUpTr and stay uncommitted ("COMMIT" /
  // "ROLLBACK" statements of the script end FUpTr as Commit / Rollback of
  // the transaction would, without resetting the switches).
  bool ExecuteSQLScript(const std::string& SQL);

  // True when the connection answered a ping; false when it had to connect
  // again (ForceWT cleared); raises when it cannot connect.
  bool CheckOnline();
  void Commit();
  void Rollback();
  bool IsUpdated() const;
  void EnforceWriteTransaction() { ForceWT = true; }
  void DeforceWriteTransaction() { ForceWT = false; }
  void EnforceWaitTransaction(int lock_timeout);
  void DeforceWaitTransaction();
  void DisableHugeDatasetError() { FDisableHugeDatasetError = true; }

  // Builders' companions (statements from the Build* functions below).
  std::unique_ptr<TDataSet> Select(const std::string& TableName, const std::string& IDField,
                                   const Variant& IDValue, const TStrings& Fields,
                                   const TStrings& SortFields);
  bool InsertFromControls(const std::string& TableName, const TStrings& Fields, const TVals& Vals);
  bool UpdateFromControls(const std::string& TableName, const std::string& IDField,
                          const Variant& IDValue, const TStrings& Fields, const TVals& Values);
  bool DeleteFromControls(const std::string& TableName, const std::string& IDField,
                          const Variant& IDValue);
  bool CheckExistence(const std::string& SQL, const TVals& Vals);
  bool CheckProcedureExistence(const std::string& ProcName);
  bool CheckFieldExistence(const std::string& TblName, const std::string& FldName);
  bool CheckTableExistence(const std::string& TblName);
  bool CheckTriggerExistence(const std::string& TrigName);
  bool CheckGeneratorExistence(const std::string& GeneratorName);
  bool CheckIndexExistence(const std::string& IndexName);
  // Column names of a table, cached process-wide; empty on any failure.
  TStrings TableFields(const std::string& TableName);

  // The components (created and connected by the pool).
  TUniConnection* Connection() const { return FCon.get(); }
  TUniTransaction* ReadTransaction() const { return FRdTr.get(); }
  TUniTransaction* UpdateTransaction() const { return FUpTr.get(); }

 protected:
  friend class TConnectionsPool;
  std::unique_ptr<TUniConnection> FCon;
  std::unique_ptr<TUniTransaction> FRdTr;
  std::unique_ptr<TUniTransaction> FUpTr;
  bool ForceWT = false;
  bool FDisableHugeDatasetError = false;

  void QueryAfterFetch(TUniQuery& D);
  void QueryAfterExecute(TUniQuery& D);

 private:
  static TValNames MakeParamNames(std::size_t count);
  static TValNames MakeValNames(const TStrings& Fields, const TStrings& IDFields);
  TUniTransaction& UpdateTr();

  TCvnConnectionType FCvnConnectionType;
};

// Statement builders.
std::string BuildInsertSQL(const std::string& TableName, const TStrings& Fields);
std::string BuildDeleteSQL(const std::string& TableName, const std::string& IDField,
                           const Variant& IDValue);
std::string BuildUpdateSQL(const std::string& TableName, const std::string& IDField,
                           const TStrings& Fields);
std::string BuildSelectSQL(const std::string& TableName, const std::string& IDField,
                           const TStrings& Fields, const TStrings& SortFields);

// The process-wide column-name cache: table name (case-insensitive) to
// column names, guarded by its own lock.
class TTableFieldsCache {
 public:
  bool TryGet(const std::string& table, TStrings& out) const;
  void Put(const std::string& table, TStrings fields);
  void Clear();  // for tests
  std::size_t Count() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, TStrings, db::TCaseInsensitiveLess> map_;
};
extern TTableFieldsCache& TableFieldsCache;
