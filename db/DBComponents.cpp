/*
 * Wraps a provider driver in TUniConnection, which keeps a bounded cache of prepared statements
 * keyed by SQL text; TUniTransaction forwards to one driver transaction slot; TUniQuery attaches
 * itself to a connection, runs its SQL in its own or the connection's default transaction, and
 * copies all fetched rows into its row set; TField reads one column of the query's current row. A
 * connection and its queries point at each other, and each side unhooks itself from the other when
 * destroyed.
 */
#include "db/DBComponents.h"

#include <algorithm>
#include <limits>

namespace {

// Equal when neither string orders before the other under the case-insensitive ordering.
bool SameText(std::string_view a, std::string_view b) {
  db::TCaseInsensitiveLess less;
  return !less(a, b) && !less(b, a);
}

// Rows asked of the driver per call while a query fetches.
constexpr std::size_t kFetchChunk = 1024;

}  // namespace

// ---- TUniConnection ----

TUniConnection::TUniConnection() = default;

// Queries that outlive the connection have their pointer cleared, so their own destructors do not
// call Detach on a dead object.
TUniConnection::~TUniConnection() {
  Disconnect();
  for (TUniQuery* q : datasets_) q->DetachConnection();
  datasets_.clear();
}

// The provider is looked up before Disconnect, so an unknown provider name leaves the current
// session untouched.
void TUniConnection::Connect() {
  db::TDriverFactory factory = db::FindDriverFactory(ProviderName);
  if (!factory) throw EDatabaseError("Unknown database provider \"" + ProviderName + "\"");
  Disconnect();
  db::TConnectParams p;
  p.Server = Server;
  p.Port = Port;
  p.Database = Database;
  p.UserName = Username;
  p.Password = Password;
  p.ConnectTimeout = ConnectTimeout;
  p.CallTimeout = CallTimeout;
  // Option names are matched case-insensitively; any option other than these three goes on to the
  // driver in Extra.
  for (const auto& [name, value] : SpecificOptions) {
    if (SameText(name, "Charset"))
      p.CharacterSet = value;
    else if (SameText(name, "Protocol"))
      p.Protocol = value;
    else if (SameText(name, "ClientLibrary"))
      p.ClientLibrary = value;
    else
      p.Extra[name] = value;
  }
  std::unique_ptr<db::IDriverConnection> driver = factory();
  driver->Connect(p);
  // Stored only after driver->Connect returned, so a failed attempt leaves connected_ false.
  driver_ = std::move(driver);
  connected_ = true;
}

void TUniConnection::Disconnect() noexcept {
  // The session first: it lets go of its statements without a round trip,
  // so a dead or frozen server cannot hold up the cache's clearing.
  if (driver_) driver_->Disconnect();
  ClearStatementCache();
  connected_ = false;
}

// Needs the flag, a driver and the driver's own live state all at once; a session the driver saw
// drop reads as disconnected.
bool TUniConnection::Connected() const { return connected_ && driver_ && driver_->Connected(); }

void TUniConnection::SetConnected(bool value) {
  if (!value) {
    Disconnect();
    return;
  }
  if (!Connected()) Connect();
}

void TUniConnection::Ping() {
  if (!Connected()) throw EDatabaseError("Not connected");
  // A failed ping disconnects first, which also empties the statement cache, so later calls see
  // the connection as down.
  if (!driver_->Ping()) {
    Disconnect();
    throw EDatabaseError("Connection lost");
  }
}

TUniQuery* TUniConnection::DataSets(int index) const {
  if (index < 0 || index >= DataSetCount()) return nullptr;
  return datasets_[static_cast<size_t>(index)];
}

bool TUniConnection::DescribesParams() const { return Connected() && driver_->DescribesParams(); }

db::IDriverConnection& TUniConnection::LiveDriver() {
  if (!Connected()) throw EDatabaseError("Not connected");
  return *driver_;
}

// A cached statement is removed while in use, so a nested run of the same SQL prepares a second
// one instead of sharing a cursor.
std::unique_ptr<TUniConnection::TPrepared> TUniConnection::TakeStatement(const std::string& sql) {
  db::IDriverConnection& driver = LiveDriver();
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    std::unique_ptr<TPrepared> p = std::move(it->second);
    cache_.erase(it);
    cache_order_.remove(sql);
    return p;
  }
  auto p = std::make_unique<TPrepared>();
  p->Parsed = db::ParseSqlParams(sql);
  p->Statement = driver.Prepare(p->Parsed.Text);
  return p;
}

void TUniConnection::ReturnStatement(const std::string& sql,
                                     std::unique_ptr<TPrepared> p) noexcept {
  // A statement is dropped when the connection went down meanwhile, or when the same SQL was
  // cached again during a nested run.
  if (!p || !Connected() || cache_.count(sql)) return;  // dropped (destroyed here)
  try {
    cache_order_.push_back(sql);
    cache_.emplace(sql, std::move(p));
    // Taking and returning moves an SQL to the back, so eviction drops the statement returned
    // longest ago.
    while (cache_.size() > kStatementCacheSize) {
      cache_.erase(cache_order_.front());
      cache_order_.pop_front();
    }
  } catch (...) {
    // Out of memory: the statement is simply not kept.
  }
}

void TUniConnection::ClearStatementCache() noexcept {
  cache_.clear();
  cache_order_.clear();
}

void TUniConnection::ReleaseIdleResources() noexcept {
  ClearStatementCache();
  // Idle transactions are ended only while connected; the cache is cleared either way.
  if (Connected()) driver_->EndIdleTransactions();
}

void TUniConnection::Attach(TUniQuery* q) { datasets_.push_back(q); }

void TUniConnection::Detach(TUniQuery* q) noexcept { std::erase(datasets_, q); }

// ---- TUniTransaction ----

TUniTransaction::TUniTransaction(TUniConnection* connection, db::TTrSlot slot)
    : connection_(connection), slot_(slot) {}

TUniTransaction::~TUniTransaction() {
  if (Active()) {
    try {
      // Errors are swallowed because a destructor has no caller to report to.
      Rollback();
    } catch (...) {
      // Nothing to report to: the transaction is gone either way.
    }
  }
}

bool TUniTransaction::Active() const {
  // False when the transaction has no connection or the connection has no driver.
  db::IDriverConnection* d = connection_ ? connection_->Driver() : nullptr;
  return d && d->InTransaction(slot_);
}

void TUniTransaction::StartTransaction() {
  db::IDriverConnection* d = connection_ ? connection_->Driver() : nullptr;
  if (!d) throw EDatabaseError("Not connected");
  db::TTransactionOptions o;
  o.ReadOnly = ReadOnly;
  o.Isolation = IsolationLevel;
  if (auto it = SpecificOptions.find("Params"); it != SpecificOptions.end()) o.Params = it->second;
  d->StartTransaction(slot_, o);
}

void TUniTransaction::Commit() {
  db::IDriverConnection* d = connection_ ? connection_->Driver() : nullptr;
  if (!d) throw EDatabaseError("Not connected");
  d->Commit(slot_);
}

void TUniTransaction::Rollback() {
  db::IDriverConnection* d = connection_ ? connection_->Driver() : nullptr;
  if (!d) throw EDatabaseError("Not connected");
  d->Rollback(slot_);
}

// ---- TUniQuery ----

TUniQuery::~TUniQuery() {
  if (connection_) connection_->Detach(this);
}

// The old rows are closed and the old connection forgotten before attaching; connection_ is set
// only after Attach succeeded, and parameter types are read again on the next Prepare.
void TUniQuery::SetConnection(TUniConnection* connection) {
  if (connection_ == connection) return;
  Close();
  if (connection_) connection_->Detach(this);
  connection_ = nullptr;
  if (connection) {
    connection->Attach(this);
    connection_ = connection;
  }
  prepared_ = false;
}

// Called by the connection's destructor, so it does not call back into Detach.
void TUniQuery::DetachConnection() noexcept {
  connection_ = nullptr;
  transaction_ = nullptr;
  prepared_ = false;
}

void TUniQuery::SetSQL(const std::string& sql) {
  Close();
  sql_ = sql;
  db::TParsedSql parsed = db::ParseSqlParams(sql);
  params_.clear();
  params_.reserve(parsed.Names.size());
  // Every parameter is rebuilt with its name only: values set before SetSQL are lost.
  for (std::string& n : parsed.Names) {
    TUniParam& p = params_.emplace_back();
    p.Name = std::move(n);
  }
  prepared_ = false;
}

TUniParam* TUniQuery::FindParam(const std::string& name) {
  for (TUniParam& p : params_)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

TUniTransaction* TUniQuery::EffectiveTransaction() const {
  if (transaction_) return transaction_;
  return connection_ ? connection_->DefaultTransaction : nullptr;
}

void TUniQuery::Prepare() {
  if (prepared_) return;
  if (!connection_) throw EDatabaseError("Connection is not set");
  // Parameter types are filled in only when the driver describes them and the counts match; the
  // statement goes back to the cache, so the next Run reuses it.
  if (connection_->DescribesParams()) {
    auto p = connection_->TakeStatement(sql_);
    const auto& descs = p->Statement->InputParams();
    if (descs.size() == params_.size()) {
      for (size_t i = 0; i < descs.size(); ++i) {
        params_[i].DataType = descs[i].Kind;
        params_[i].Size = descs[i].Size;
      }
    }
    connection_->ReturnStatement(sql_, std::move(p));
  }
  prepared_ = true;
}

std::vector<Variant> TUniQuery::ParamValues() const {
  std::vector<Variant> v;
  v.reserve(params_.size());
  for (const TUniParam& p : params_) v.push_back(p.Value);
  return v;
}

void TUniQuery::Open() { Run(true); }

void TUniQuery::Execute() { Run(false); }

void TUniQuery::Run(bool fetch) {
  Close();
  if (!connection_) throw EDatabaseError("Connection is not set");
  TUniTransaction* tr = EffectiveTransaction();
  if (!tr) throw EDatabaseError("Transaction is not set");
  // A transaction that is not yet active is started implicitly; committing is left to the caller.
  if (!tr->Active()) tr->StartTransaction();

  TUniConnection* con = connection_;
  std::unique_ptr<TUniConnection::TPrepared> p = con->TakeStatement(sql_);
  // The guard closes the cursor and returns the statement on both the normal and the exception
  // path, so a failed Execute or Fetch does not leak it.
  struct TGiveBack {
    TUniConnection* con;
    const std::string& sql;
    std::unique_ptr<TUniConnection::TPrepared>& p;
    ~TGiveBack() {
      if (p) {
        p->Statement->CloseCursor();
        con->ReturnStatement(sql, std::move(p));
      }
    }
  } give_back{con, sql_, p};

  db::IDriverStatement& st = *p->Statement;
  const std::vector<Variant> values = ParamValues();
  st.Execute(tr->Slot(), values);
  rows_affected_ = st.RowsAffected();

  if (!fetch) {
    // Rows of a statement run for its effect (a selectable procedure that
    // writes) are read and dropped, so the work is done.
    db::TRowSet scratch;
    while (st.Fetch(scratch, kFetchChunk) > 0) scratch.Clear();
    // Read again after draining, since a selectable procedure's work happens while its rows are
    // fetched.
    rows_affected_ = st.RowsAffected();
    if (AfterExecute) AfterExecute(*this);
    return;
  }

  rows_.Clear();
  const auto& cols = st.Columns();
  field_names_.clear();
  field_names_.reserve(cols.size());
  // Duplicate names get a number appended, compared case-insensitively: columns ID, id, ID become
  // ID, id1, ID2, because the third tries ID and ID1 before ID2 is free.
  for (const db::TColumnDesc& c : cols) {
    std::string name = c.Name;
    for (int n = 1; std::any_of(field_names_.begin(), field_names_.end(),
                                [&](const std::string& f) { return SameText(f, name); });
         ++n)
      name = c.Name + std::to_string(n);
    field_names_.push_back(std::move(name));
  }
  // A zero or absent limit fetches everything. With a limit of 2500, chunks of 1024, 1024 and 452
  // are asked for, then the cursor is closed.
  const std::size_t limit = FetchLimit ? FetchLimit() : 0;
  for (;;) {
    std::size_t want = kFetchChunk;
    if (limit) {
      if (rows_.RowCount() >= limit) {
        st.CloseCursor();
        break;
      }
      want = std::min(want, limit - rows_.RowCount());
    }
    // A fetch that returns no rows means the cursor is exhausted.
    if (st.Fetch(rows_, want) == 0) break;
  }
  active_ = true;
  First();
  if (AfterFetch) AfterFetch(*this);
}

void TUniQuery::Close() noexcept {
  active_ = false;
  rows_.Clear();
  cur_ = 0;
  eof_ = bof_ = true;
}

void TUniQuery::First() {
  cur_ = 0;
  bof_ = true;
  // An empty result starts at both ends.
  eof_ = rows_.RowCount() == 0;
}

void TUniQuery::Next() {
  if (eof_) return;
  // At the last row, Next sets eof_ without moving cur_, so fields still read that row.
  if (cur_ + 1 < rows_.RowCount()) {
    ++cur_;
    bof_ = false;
  } else {
    eof_ = true;
  }
}

void TUniQuery::Prior() {
  if (cur_ > 0) {
    --cur_;
    eof_ = false;
  } else {
    bof_ = true;
  }
}

void TUniQuery::Last() {
  cur_ = rows_.RowCount() ? rows_.RowCount() - 1 : 0;
  eof_ = rows_.RowCount() == 0;
  // bof_ stays true when there is at most one row, since the last row is then also the first.
  bof_ = rows_.RowCount() <= 1;
}

TField TUniQuery::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError("Field index " + std::to_string(index) + " out of range");
  return TField(this, index);
}

int TUniQuery::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < field_names_.size(); ++i)
    if (SameText(field_names_[i], name)) return static_cast<int>(i);
  return -1;
}

TField TUniQuery::FieldByName(const std::string& name) const {
  const int i = FieldIndex(name);
  if (i < 0) throw EDatabaseError("Field '" + name + "' not found");
  return TField(this, i);
}

// ---- TField ----

const std::string& TField::FieldName() const { return q_->field_names_[index_]; }

std::size_t TField::Row() const {
  // Throws rather than reading row zero of an empty or closed result.
  if (!q_->active_ || q_->IsEmpty()) throw EDatabaseError("No current record");
  return q_->cur_;
}

bool TField::IsNull() const { return q_->rows_.IsNull(Row(), index_); }
Variant TField::AsVariant() const { return q_->rows_.Get(Row(), index_); }
std::int64_t TField::AsLargeInt() const { return q_->rows_.AsInt64(Row(), index_); }
double TField::AsFloat() const { return q_->rows_.AsDouble(Row(), index_); }
std::string TField::AsString() const { return q_->rows_.AsString(Row(), index_); }
TDateTime TField::AsDateTime() const { return q_->rows_.AsDateTime(Row(), index_); }

std::int32_t TField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  // Values outside the 32-bit range throw instead of being truncated.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw EVariantTypeCastError("Could not convert variant of type (Int64) into type (Integer)");
  return static_cast<std::int32_t>(v);
}

bool TField::AsBoolean() const {
  const std::size_t r = Row();
  // NULL reads as false rather than throwing.
  if (q_->rows_.IsNull(r, index_)) return false;
  return q_->rows_.Get(r, index_).AsBoolean();
}

std::string TField::AsBytes() const {
  const std::size_t r = Row();
  // NULL gives an empty string; text and binary columns are copied byte for byte; other kinds go
  // through the row set's string conversion.
  switch (q_->rows_.Kind(r, index_)) {
    case VarType::Null:
      return {};
    case VarType::Text:
    case VarType::Bytes:
      return std::string(q_->rows_.View(r, index_));
    default:
      return q_->rows_.AsString(r, index_);
  }
}
