/*
 * Wraps a connection component with a read and an update transaction and builds short-lived
 * queries on them. CreateTempQuery picks the transaction: writes and ForceWT mode use the update
 * transaction, which is started on demand. It also adds hooks that report large results through
 * DBDebugHook and abort huge ones. Its value-taking overload then binds values to parameters by
 * name. The result-set and scalar helpers, the SQL builders and the existence checks all go
 * through these two. Table column names are cached for the whole process in a map guarded by a
 * mutex.
 */
#include "db/tmpQuery.h"

#include <algorithm>

#include "db/SqlScript.h"

// Start-up settings of the database layer. This binding never serialises
// calls into the client library (each connection is used by one thread, and
// the Firebird client is thread-safe), makes repeated column names unique by
// appending the number directly ("ID", "ID1"), describes the parameters of
// every Firebird query when it is prepared (so declared sizes are known), and
// never turns columns of Boolean domains into Boolean fields. What is left to
// set up at load is the column-name cache.

std::atomic<TDBDebugHook> DBDebugHook{nullptr};

namespace {

TTableFieldsCache g_table_fields_cache;

// These are thresholds. A fetch of more than kBigDataSet rows is reported, and more than
// kHugeDataSet is also aborted unless FDisableHugeDatasetError is set. kBigUpdate and kHugeUpdate
// do the same for affected rows, but the huge-update abort cannot be turned off.
constexpr int kBigDataSet = 2000;
constexpr int kHugeDataSet = 20000;
constexpr std::int64_t kBigUpdate = 50;
constexpr std::int64_t kHugeUpdate = 500;

void CallHook(const std::string& text) {
  // The hook is loaded once, so a concurrent reset cannot clear it between the test and the call.
  if (TDBDebugHook hook = DBDebugHook.load()) hook(text);
}

// The first n characters (code points) of UTF-8 text.
std::string Utf8Prefix(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte: 0xD0 gives 2 and 0xE2 gives 3. A continuation
    // or invalid byte counts as a one-byte character, so the scan always moves on.
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 1;
    // min stops a sequence cut short at the end of the text from reaching past it.
    i = std::min(s.size(), i + len);
    ++count;
  }
  return s.substr(0, i);
}

std::size_t Utf8Length(const std::string& s) {
  std::size_t count = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Upper case of the letters a to z only.
std::string UpperAZ(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  db::TCaseInsensitiveLess less;
  return !less(a, b) && !less(b, a);
}

std::string Join(const TStrings& items, const std::string& prefix = "") {
  std::string r;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) r += ',';
    r += prefix + items[i];
  }
  return r;
}

}  // namespace

TTableFieldsCache& TableFieldsCache = g_table_fields_cache;

// ---- TDBConnection ----

TDBConnection::TDBConnection(TCvnConnectionType cbType) : FCvnConnectionType(cbType) {}

TDBConnection::~TDBConnection() {
  // The transactions are reset before the connection component they refer to.
  FRdTr.reset();
  FUpTr.reset();
  FCon.reset();
}

TUniTransaction& TDBConnection::UpdateTr() {
  if (!FUpTr) throw EDatabaseError("This connection has no update transaction");
  return *FUpTr;
}

std::unique_ptr<TUniQuery> TDBConnection::CreateTempQuery(const std::string& SQL, bool ReadOnly) {
  auto q = std::make_unique<TUniQuery>();
  q->LockMode = lmPessimistic;
  q->AfterFetch = [this](TUniQuery& d) { QueryAfterFetch(d); };
  // Past the abort limit there is no point in fetching more rows.
  q->FetchLimit = [this]() -> std::size_t {
    // With the check disabled the limit is 0. Otherwise it is kHugeDataSet+1 rows, one past the
    // threshold, so QueryAfterFetch can still see a count over it.
    return FDisableHugeDatasetError ? 0 : static_cast<std::size_t>(kHugeDataSet) + 1;
  };
  // Only writable queries get the affected-row check.
  if (!ReadOnly) q->AfterExecute = [this](TUniQuery& d) { QueryAfterExecute(d); };
  q->SetConnection(FCon.get());
  // ForceWT sends read-only queries to the update transaction as well; that transaction is started
  // here if it is idle.
  if (!ReadOnly || ForceWT) {
    TUniTransaction& up = UpdateTr();
    if (!up.Active()) up.StartTransaction();
    q->SetTransaction(&up);
  } else {
    q->SetTransaction(FRdTr.get());
  }
  q->SetSQL(SQL);
  return q;
}

std::unique_ptr<TUniQuery> TDBConnection::CreateTempQuery(const std::string& SQL, bool ReadOnly,
                                                          const TVals& Vals,
                                                          const TValNames& ValNames) {
  std::unique_ptr<TUniQuery> q = CreateTempQuery(SQL, ReadOnly);
  // For the "InterBase" provider the query is prepared first, so its parameters carry described
  // sizes before values are bound.
  if (FCon && SameText(FCon->ProviderName, "InterBase")) q->Prepare();
  for (TUniParam& P : q->Params()) {
    std::size_t i = 0;
    while (i < ValNames.size() && !SameText(ValNames[i], P.Name)) ++i;
    if (i >= ValNames.size() || i >= Vals.size())
      throw Exception("Не удается найти параметр " + P.Name + " в запросе " + SQL);
    const Variant& v = Vals[i];
    if (v.Kind() == VarType::Boolean) {
      // Booleans are sent as the integers 1 and 0.
      P.Value = Variant(static_cast<std::int32_t>(v.AsBoolean() ? 1 : 0));
    } else if (P.Size > 0 && v.IsText() &&
               Utf8Length(*v.TextPtr()) > static_cast<std::size_t>(P.Size)) {
      // Text longer than the parameter's size in characters is cut by code points, so a multibyte
      // character is never split. With Size 5, a seven-letter text keeps its first five letters.
      P.Value = Variant(Utf8Prefix(*v.TextPtr(), static_cast<std::size_t>(P.Size)));
    } else {
      P.Value = v;
    }
  }
  return q;
}

std::unique_ptr<TDataSet> TDBConnection::GiveMeResultSet(const std::string& SQL, const TVals& Vals,
                                                         const TValNames& ValNames) {
  std::unique_ptr<TUniQuery> q = CreateTempQuery(SQL, true, Vals, ValNames);
  q->Open();
  q->DisableControls();
  return q;
}

std::unique_ptr<TDataSet> TDBConnection::GiveMeResultSet(const std::string& SQL,
                                                         const TVals& Vals) {
  // Positional values are named p1, p2 and so on, so the SQL refers to them as :p1, :p2.
  return GiveMeResultSet(SQL, Vals, MakeParamNames(Vals.size()));
}

Variant TDBConnection::FastSQLVal(const std::string& SQL, const TVals& Vals) {
  auto d = GiveMeResultSet(SQL, Vals);
  // An empty result gives an unassigned Variant; otherwise this is the first field of the first
  // row. The typed helpers below give 0, 0.0, empty text or a default date instead.
  return d->IsEmpty() ? Variant() : d->Fields(0).AsVariant();
}

std::int64_t TDBConnection::FastSQLInt(const std::string& SQL, const TVals& Vals) {
  auto d = GiveMeResultSet(SQL, Vals);
  return d->IsEmpty() ? 0 : d->Fields(0).AsLargeInt();
}

double TDBConnection::FastSQLFlt(const std::string& SQL, const TVals& Vals) {
  auto d = GiveMeResultSet(SQL, Vals);
  return d->IsEmpty() ? 0.0 : d->Fields(0).AsFloat();
}

std::string TDBConnection::FastSQLStr(const std::string& SQL, const TVals& Vals) {
  auto d = GiveMeResultSet(SQL, Vals);
  return d->IsEmpty() ? std::string() : d->Fields(0).AsString();
}

TDateTime TDBConnection::FastSQLDt(const std::string& SQL, const TVals& Vals) {
  auto d = GiveMeResultSet(SQL, Vals);
  return d->IsEmpty() ? TDateTime{} : d->Fields(0).AsDateTime();
}

bool TDBConnection::ExecuteSQL(const std::string& SQL, const TVals& Vals, const TValNames& ValNames,
                               bool ReadOnly) {
  std::unique_ptr<TUniQuery> q = CreateTempQuery(SQL, ReadOnly, Vals, ValNames);
  q->Execute();
  // The result is always true; failures surface as exceptions.
  return true;
}

bool TDBConnection::ExecuteSQL(const std::string& SQL, const TVals& Vals, bool ReadOnly) {
  return ExecuteSQL(SQL, Vals, MakeParamNames(Vals.size()), ReadOnly);
}

bool TDBConnection::ExecuteSQLScript(const std::string& SQL) {
  TUniTransaction& up = UpdateTr();
  const std::vector<db::TScriptStatement> statements = db::SplitSqlScript(SQL);
  // A script may change the objects that cached statements were prepared
  // against.
  if (FCon) FCon->ClearStatementCache();
  for (const db::TScriptStatement& s : statements) {
    switch (s.Kind) {
      case db::TScriptStatement::TKind::Commit:
        // COMMIT and ROLLBACK lines in the script act on the update transaction here and are not
        // sent as SQL; an idle transaction is left alone.
        if (up.Active()) up.Commit();
        break;
      case db::TScriptStatement::TKind::Rollback:
        if (up.Active()) up.Rollback();
        break;
      case db::TScriptStatement::TKind::Sql: {
        db::IDriverConnection* driver = FCon ? FCon->Driver() : nullptr;
        if (!driver) throw EDatabaseError("Not connected");
        // Each SQL statement runs in the update transaction, which is started again after a COMMIT
        // or ROLLBACK in the script.
        if (!up.Active()) up.StartTransaction();
        // The text goes straight to the driver, without parameters or query hooks, so the
        // big-update checks do not apply to scripts.
        driver->ExecuteImmediate(up.Slot(), s.Text);
        break;
      }
    }
  }
  return true;
}

bool TDBConnection::CheckOnline() {
  if (!FCon) throw EDatabaseError("The connection has no connection component");
  // The function returns true only when the existing connection answers a ping. Otherwise it
  // connects again, clears ForceWT and returns false.
  if (FCon->Connected()) {
    try {
      FCon->Ping();
      return true;
    } catch (...) {
      // A failed ping only means: connect again.
    }
  }
  FCon->SetConnected(true);
  ForceWT = false;
  return false;
}

void TDBConnection::Commit() {
  if (FUpTr && FUpTr->Active()) FUpTr->Commit();
  // Committing also resets both forced modes and turns the huge-dataset abort back on.
  DeforceWriteTransaction();
  DeforceWaitTransaction();
  FDisableHugeDatasetError = false;
}

void TDBConnection::Rollback() {
  if (FUpTr && FUpTr->Active()) FUpTr->Rollback();
  // Unlike Commit, Rollback also ends the read transaction.
  if (FRdTr && FRdTr->Active()) FRdTr->Rollback();
  DeforceWriteTransaction();
  DeforceWaitTransaction();
  FDisableHugeDatasetError = false;
}

bool TDBConnection::IsUpdated() const { return FUpTr && FUpTr->Active(); }

void TDBConnection::EnforceWaitTransaction(int lock_timeout) {
  if (!FUpTr) return;
  FUpTr->IsolationLevel = db::TIsolationLevel::Custom;
  // The update transaction switches to custom parameters carrying lock_timeout: a value of 10
  // gives "isc_tpb_lock_timeout=10;" followed by the fixed options.
  FUpTr->SpecificOptions["Params"] = "isc_tpb_lock_timeout=" + std::to_string(lock_timeout) +
                                     ";isc_tpb_read_committed;isc_tpb_rec_version;isc_tpb_wait";
}

void TDBConnection::DeforceWaitTransaction() {
  if (!FUpTr) return;
  FUpTr->IsolationLevel = db::TIsolationLevel::ReadCommitted;
  // This restores read committed and clears the custom parameters that EnforceWaitTransaction set.
  FUpTr->SpecificOptions["Params"] = "";
}

void TDBConnection::QueryAfterFetch(TUniQuery& D) {
  const int n = D.RecordCount();
  // When the abort is disabled, a huge fetch is reported twice, as HUGE and then BIG, because both
  // checks run. When it is enabled, the throw skips the BIG report.
  if (n > kHugeDataSet) {
    // The SQL in the message is cut to its first 63 characters.
    CallHook("HUGE DataSet " + std::to_string(n) + " records fetched - " + Utf8Prefix(D.SQL(), 63));
    if (!FDisableHugeDatasetError) throw Exception("Huge DataSet detected! Abort operation!");
  }
  if (n > kBigDataSet)
    CallHook("BIG DataSet " + std::to_string(n) + " records fetched - " + Utf8Prefix(D.SQL(), 63));
}

void TDBConnection::QueryAfterExecute(TUniQuery& D) {
  const std::int64_t r = D.RowsAffected();
  if (r > kHugeUpdate) {
    CallHook("HUGE Update " + std::to_string(r) + " rows affected - " + Utf8Prefix(D.SQL(), 63));
    // This abort does not look at FDisableHugeDatasetError, so it always raises.
    throw Exception("Huge Update detected! Abort operation!");
  }
  if (r > kBigUpdate)
    CallHook("BIG Update " + std::to_string(r) + " rows affected - " + Utf8Prefix(D.SQL(), 63));
}

TValNames TDBConnection::MakeParamNames(std::size_t count) {
  TValNames names;
  names.reserve(count);
  for (std::size_t i = 1; i <= count; ++i) names.push_back("p" + std::to_string(i));
  return names;
}

TValNames TDBConnection::MakeValNames(const TStrings& Fields, const TStrings& IDFields) {
  TValNames names;
  names.reserve(Fields.size() + IDFields.size());
  for (const std::string& f : Fields) names.push_back(f);
  // Key fields get the "where_" prefix to match the builders' :where_ parameters: Fields {A,B}
  // with IDFields {ID} give {A,B,where_ID}.
  for (const std::string& f : IDFields) names.push_back("where_" + f);
  return names;
}

// ---- builders ----

std::string BuildInsertSQL(const std::string& TableName, const TStrings& Fields) {
  // For example, table T with fields {A,B} gives "insert into T(A,B)values(:A,:B)".
  return "insert into " + TableName + "(" + Join(Fields) + ")values(" + Join(Fields, ":") + ")";
}

std::string BuildDeleteSQL(const std::string& TableName, const std::string& IDField,
                           const Variant& IDValue) {
  std::string s = "delete from " + TableName;
  // A null id yields "is null" with no parameter, so the value that DeleteFromControls passes
  // matches nothing and is not bound.
  if (!IDValue.IsNull())
    s += " where " + IDField + "=:where_" + IDField;
  else
    s += " where " + IDField + " is null";
  return s;
}

std::string BuildUpdateSQL(const std::string& TableName, const std::string& IDField,
                           const TStrings& Fields) {
  std::string s = "update " + TableName + " set ";
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (i) s += ',';
    s += Fields[i] + "=:" + Fields[i];
  }
  // For example, T, ID and {A,B} give "update T set A=:A,B=:B where ID=:where_ID".
  return s + " where " + IDField + "=:where_" + IDField;
}

std::string BuildSelectSQL(const std::string& TableName, const std::string& IDField,
                           const TStrings& Fields, const TStrings& SortFields) {
  std::string s = "select " + Join(Fields) + " from " + TableName;
  // An empty IDField gives no where clause, so every row of the table is selected.
  if (!IDField.empty()) s += " where " + IDField + "=:where_" + IDField;
  if (!SortFields.empty()) s += " order by " + Join(SortFields);
  return s;
}

// ---- methods over the builders ----

std::unique_ptr<TDataSet> TDBConnection::Select(const std::string& TableName,
                                                const std::string& IDField, const Variant& IDValue,
                                                const TStrings& Fields,
                                                const TStrings& SortFields) {
  return GiveMeResultSet(BuildSelectSQL(TableName, IDField, Fields, SortFields), {IDValue},
                         MakeValNames({}, {IDField}));
}

bool TDBConnection::InsertFromControls(const std::string& TableName, const TStrings& Fields,
                                       const TVals& Vals) {
  return ExecuteSQL(BuildInsertSQL(TableName, Fields), Vals, MakeValNames(Fields, {}), false);
}

bool TDBConnection::UpdateFromControls(const std::string& TableName, const std::string& IDField,
                                       const Variant& IDValue, const TStrings& Fields,
                                       const TVals& Values) {
  TVals values = Values;
  // The id goes last, matching where_ID at the end of MakeValNames' list.
  values.push_back(IDValue);
  return ExecuteSQL(BuildUpdateSQL(TableName, IDField, Fields), values,
                    MakeValNames(Fields, {IDField}), false);
}

bool TDBConnection::DeleteFromControls(const std::string& TableName, const std::string& IDField,
                                       const Variant& IDValue) {
  return ExecuteSQL(BuildDeleteSQL(TableName, IDField, IDValue), {IDValue}, {"where_" + IDField},
                    false);
}

bool TDBConnection::CheckExistence(const std::string& SQL, const TVals& Vals) {
  auto d = GiveMeResultSet(SQL, Vals);
  // The check is true when the query returns at least one row.
  return !d->Eof();
}

bool TDBConnection::CheckProcedureExistence(const std::string& ProcName) {
  // The catalogue stores names in upper case, so the name is passed through UpperAZ first.
  return CheckExistence(
      "select RDB$PROCEDURE_NAME from RDB$PROCEDURES where RDB$PROCEDURE_NAME= :p1",
      {UpperAZ(ProcName)});
}

bool TDBConnection::CheckFieldExistence(const std::string& TblName, const std::string& FldName) {
  return CheckExistence(
      "select RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$FIELD_NAME = :p1   and "
      "RDB$RELATION_NAME = :p2",
      {UpperAZ(FldName), UpperAZ(TblName)});
}

bool TDBConnection::CheckTableExistence(const std::string& TblName) {
  return CheckExistence("select RDB$RELATION_ID from RDB$RELATIONS where RDB$RELATION_NAME = :p1",
                        {UpperAZ(TblName)});
}

bool TDBConnection::CheckTriggerExistence(const std::string& TrigName) {
  return CheckExistence("select rdb$trigger_name from rdb$triggers where rdb$trigger_name=:p1",
                        {UpperAZ(TrigName)});
}

bool TDBConnection::CheckGeneratorExistence(const std::string& GeneratorName) {
  return CheckExistence(
      "select RDB$GENERATOR_NAME FROM RDB$GENERATORS where RDB$GENERATOR_NAME=:p1",
      {UpperAZ(GeneratorName)});
}

bool TDBConnection::CheckIndexExistence(const std::string& IndexName) {
  return CheckExistence("select RDB$INDEX_NAME from RDB$INDICES where RDB$INDEX_NAME=:p1",
                        {UpperAZ(IndexName)});
}

TStrings TDBConnection::TableFields(const std::string& TableName) {
  TStrings result;
  // Only non-empty lists are ever stored, so a hit with an empty list is treated as a miss.
  if (TableFieldsCache.TryGet(TableName, result) && !result.empty()) return result;
  result.clear();
  try {
    auto d = GiveMeResultSet(
        "select R.RDB$FIELD_NAME from RDB$RELATION_FIELDS R where R.RDB$RELATION_NAME=:p1",
        {UpperAZ(TableName)});
    while (!d->Eof()) {
      // Each row goes into slot RecNo-1 of a list resized to the current RecordCount, so the names
      // keep the record order.
      const auto count = static_cast<std::size_t>(d->RecordCount());
      if (result.size() != count) result.resize(count);
      result[static_cast<std::size_t>(d->RecNo() - 1)] = d->Fields(0).AsString();
      d->Next();
    }
  } catch (...) {
    // Any failure reads as "no columns": nothing cached, nothing raised.
    result.clear();
  }
  // Only non-empty lists are cached, so a missing table is queried again on the next call.
  if (!result.empty()) TableFieldsCache.Put(TableName, result);
  return result;
}

// ---- TTableFieldsCache ----

bool TTableFieldsCache::TryGet(const std::string& table, TStrings& out) const {
  // The list is copied out under the lock, so the caller's copy stays valid after a later Put or
  // Clear.
  std::lock_guard lock(mu_);
  auto it = map_.find(table);
  if (it == map_.end()) return false;
  out = it->second;
  return true;
}

void TTableFieldsCache::Put(const std::string& table, TStrings fields) {
  std::lock_guard lock(mu_);
  map_[table] = std::move(fields);
}

void TTableFieldsCache::Clear() {
  std::lock_guard lock(mu_);
  map_.clear();
}

std::size_t TTableFieldsCache::Count() const {
  std::lock_guard lock(mu_);
  return map_.size();
}
