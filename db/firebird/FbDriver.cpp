/*
 * Implements the Firebird driver behind IDriverConnection and IDriverStatement on the client's
 * object interface. TFbConnection owns the attachment, the one shared status, the connection
 * character set, two transaction slots and one parked read-only read-committed transaction that
 * later starts reuse. TFbStatement borrows all of these through its connection and registers
 * itself, so Disconnect can cut it loose before the attachment goes. A statement is described once
 * when prepared; Execute then fills the input message from Variants, and Fetch decodes output
 * messages into a TRowSet. Free helpers derive connect strings, probe endpoints and transaction
 * items, and create or drop databases.
 */
#include "db/firebird/FbDriver.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "db/firebird/FbCharset.h"
#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbWatchdog.h"
#include "platform/TcpProbe.h"

using namespace Firebird;

namespace db {
// Seen by the driver registry (db/Driver.cpp).
std::unique_ptr<IDriverConnection> CreateFirebirdDriverConnection() {
  return firebird::CreateFbConnection();
}
}  // namespace db

namespace db::firebird {
namespace {

// Every prepare and execute uses SQL dialect 3.
constexpr unsigned kDialect = 3;
constexpr unsigned kOctets = 1;
constexpr int kMjdOfEpoch = 15018;  // 1899-12-30 as a Firebird date (days since 1858-11-17)
// 86400 seconds times 10000 units; 06:00 is 216000000 units, a quarter of a day.
constexpr double kTimeUnitsPerDay = 864000000.0;  // ISC_TIME counts 1/10000 s

// ASCII-only upper-casing; other bytes, UTF-8 sequences included, pass unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Strips spaces, tabs, CR and LF at both ends only; inner blanks stay.
std::string Trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// One IStatus for a connection, checked after each call.
class TStatus {
 public:
  // cs may be null, and error text is then returned as the raw bytes the client formatted.
  TStatus(IMaster* master, TFbCharset* cs)
      : util_(master->getUtilInterface()), st_(master->getStatus()), cs_(cs) {}
  ~TStatus() { st_.dispose(); }
  TStatus(const TStatus&) = delete;
  TStatus& operator=(const TStatus&) = delete;

  CheckStatusWrapper* operator->() { return &st_; }
  CheckStatusWrapper* get() { return &st_; }
  // Only the error bit counts; warnings alone do not make a call failed.
  bool Failed() const { return (st_.getState() & IStatus::STATE_ERRORS) != 0; }
  void Check() {
    if (Failed()) Raise();
  }
  [[noreturn]] void Raise() { throw EDBServerError(Text(), Code()); }
  // Formats into a fixed 2048-byte buffer, clamps the reported length to it and drops trailing
  // line breaks before converting from the connection character set. Callers read the text and
  // code before any cleanup call on the same status, since that call reuses it.
  std::string Text() {
    char buf[2048];
    unsigned n = util_->formatStatus(buf, sizeof buf, &st_);
    std::string raw(buf, std::min<size_t>(n, sizeof buf));
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
    if (!cs_) return raw;
    std::string out;
    cs_->ToUtf8(raw, out);
    return out;
  }
  // The first code of the error vector when the vector begins with isc_arg_gds, else 0.
  std::int64_t Code() const {
    const intptr_t* e = st_.getErrors();
    if (e && e[0] == isc_arg_gds) return e[1];
    return 0;
  }
  // Set after a successful attach, so later messages are converted from the connection character
  // set.
  void SetCharset(TFbCharset* cs) { cs_ = cs; }

 private:
  IUtil* util_;
  CheckStatusWrapper st_;
  TFbCharset* cs_;
};

// One message field as read from metadata. offset and null_offset are byte positions in the
// message buffer, and the null indicator there is a short.
struct TFieldInfo {
  unsigned type = 0;  // without the nullable bit
  int sub_type = 0;
  unsigned length = 0;
  int scale = 0;
  // Low byte of the metadata charset only, as ReadFields stores it.
  unsigned charset = 0;
  unsigned offset = 0;
  unsigned null_offset = 0;
};

// The Variant kind that a parameter or column maps to. Character fields in OCTETS and blobs of any
// sub_type but 1 give Bytes, and scaled integers give Double. For example, NUMERIC(9,2) is Double
// while INTEGER is Int32. Unknown types give Unassigned.
VarType KindOf(const TFieldInfo& f) {
  switch (f.type) {
    case SQL_TEXT:
    case SQL_VARYING:
      return (f.charset & 0xFF) == kOctets ? VarType::Bytes : VarType::Text;
    case SQL_SHORT:
    case SQL_LONG:
      return f.scale == 0 ? VarType::Int32 : VarType::Double;
    case SQL_INT64:
      return f.scale == 0 ? VarType::Int64 : VarType::Double;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return VarType::Double;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return VarType::DateTime;
    case SQL_BLOB:
      return f.sub_type == 1 ? VarType::Text : VarType::Bytes;
    case SQL_BOOLEAN:
      return VarType::Boolean;
    case SQL_NULL:
      return VarType::Null;
    default:
      return VarType::Unassigned;
  }
}

// Character count of a CHAR or VARCHAR field: its byte length over the set's widest character. A
// UTF8 VARCHAR(10) has length 40, and 40 / 4 gives 10. Other types give 0.
int SizeOf(const TFieldInfo& f) {
  if (f.type != SQL_TEXT && f.type != SQL_VARYING) return 0;
  return static_cast<int>(f.length) / MaxBytesPerChar(f.charset);
}

// Powers of ten by repeated multiplication; n of 0 or less gives 1.
double Pow10(int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// Shifts the Firebird day number to the TDateTime epoch and adds the time as a fraction of a day.
// Before the epoch the fraction is subtracted, so its size past the whole day stays the time of
// day. Day -1 at 06:00 gives -1.25, which ToIsc splits back into -1 and 216000000 units.
TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
  const double days = static_cast<double>(date - kMjdOfEpoch);
  const double frac = static_cast<double>(time) / kTimeUnitsPerDay;
  return TDateTime{days >= 0 ? days + frac : days - frac};
}

// Rounds the fraction to whole units, and a value that rounds up to a full day carries into the
// date. For example, 0.9999999999 gives day 1 at time 0 rather than a time of 864000000.
void ToIsc(TDateTime dt, ISC_DATE& date, ISC_TIME& time) {
  const double whole = std::trunc(dt.Value);
  std::int64_t units = std::llround(std::fabs(dt.Value - whole) * kTimeUnitsPerDay);
  std::int64_t days = static_cast<std::int64_t>(whole);
  if (units >= static_cast<std::int64_t>(kTimeUnitsPerDay)) {
    units -= static_cast<std::int64_t>(kTimeUnitsPerDay);
    ++days;
  }
  date = static_cast<ISC_DATE>(days + kMjdOfEpoch);
  time = static_cast<ISC_TIME>(units);
}

// Raised by PutParam for numbers that do not fit their field.
[[noreturn]] void Overflow() {
  throw EDatabaseError("arithmetic exception, numeric overflow, or string truncation");
}

class TFbStatement;

class TFbConnection final : public IDriverConnection {
 public:
  // Disconnect is noexcept, so destruction never throws, even with the server gone.
  ~TFbConnection() override { Disconnect(); }

  const char* ProviderName() const override { return "InterBase"; }
  bool SupportsUpdateTransaction() const override { return true; }
  bool DescribesParams() const override { return true; }
  bool Connected() const override { return att_ != nullptr; }

  void Connect(const TConnectParams& params) override;
  void Disconnect() noexcept override;
  bool Ping() noexcept override;
  void EndIdleTransactions() noexcept override;

  void StartTransaction(TTrSlot slot, const TTransactionOptions& options) override;
  bool InTransaction(TTrSlot slot) const override { return tr_[Index(slot)] != nullptr; }
  void Commit(TTrSlot slot) override;
  void Rollback(TTrSlot slot) override;

  std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) override;
  void ExecuteImmediate(TTrSlot slot, const std::string& sql) override;

  // For statements.
  TStatus& Status() { return *status_; }
  TFbCharset& Charset() { return *cs_; }
  // Statements call this rather than reading att_, so after Disconnect they raise instead of
  // getting a null attachment.
  IAttachment* Attachment() {
    if (!att_) throw EDatabaseError("Connection is closed");
    return att_;
  }
  ITransaction* Tr(TTrSlot slot) {
    ITransaction* t = tr_[Index(slot)];
    if (!t)
      throw EDatabaseError(slot == TTrSlot::Read ? "Read transaction is not active"
                                                 : "Update transaction is not active");
    return t;
  }
  // Statements register when created and unregister when destroyed; Disconnect walks this list to
  // kill them.
  void Register(TFbStatement* s) { live_.push_back(s); }
  void Unregister(TFbStatement* s) { std::erase(live_, s); }
  // One shared conversion buffer. Prepare, ExecuteImmediate, PutParam and PutBlob each clear it
  // before use, so its contents last only until the next of those calls.
  std::string& Scratch() { return scratch_; }

 private:
  // A TTrSlot indexes the two-element arrays tr_ and reusable_ directly.
  static size_t Index(TTrSlot s) { return static_cast<size_t>(s); }
  void EndTransaction(TTrSlot slot, bool commit);

  IMaster* master_ = nullptr;
  // Passed to every TFbDeadline guarding a call that a frozen server could stall.
  std::chrono::milliseconds call_timeout_{0};
  IProvider* provider_ = nullptr;
  IAttachment* att_ = nullptr;
  // The active transaction per slot, null when there is none.
  ITransaction* tr_[2] = {nullptr, nullptr};
  // A read-only read-committed transaction is precommitted on the server:
  // it holds no locks and keeps no old record versions alive. Ending one
  // parks it here and the next start of the same kind takes it back,
  // which spares two round trips per unit of work.
  bool reusable_[2] = {false, false};
  // At most one parked transaction, shared by both slots; EndIdleTransactions and Disconnect end
  // it.
  ITransaction* spare_read_ = nullptr;
  std::unique_ptr<TFbCharset> cs_;
  std::unique_ptr<TStatus> status_;
  // Statements still open on this connection.
  std::vector<TFbStatement*> live_;
  std::string scratch_;
};

class TFbStatement final : public IDriverStatement {
 public:
  TFbStatement(TFbConnection* conn, IStatement* stmt);
  ~TFbStatement() override;

  const std::vector<TParamDesc>& InputParams() const override { return params_; }
  const std::vector<TColumnDesc>& Columns() const override { return columns_; }
  bool HasCursor() const override { return has_cursor_; }
  void Execute(TTrSlot slot, std::span<const Variant> params) override;
  size_t Fetch(TRowSet& rows, size_t max_rows) override;
  void CloseCursor() noexcept override;
  std::int64_t RowsAffected() const override { return affected_; }

  // The attachment goes away: let go of every object without a call.
  void Kill() noexcept;

 private:
  void Describe();
  void ReadFields(IMessageMetadata* meta, std::vector<TFieldInfo>& out);
  void PutParam(const TFieldInfo& f, const Variant& v, unsigned char* buf, ITransaction* tr);
  void PutBlob(const TFieldInfo& f, const Variant& v, ISC_QUAD* id, ITransaction* tr);
  void DecodeRow(TRowSet& rows);
  void ReadBlob(const TFieldInfo& f, ISC_QUAD id, TRowSet& rows);
  unsigned char* InBuf() { return reinterpret_cast<unsigned char*>(in_buf_.data()); }
  unsigned char* OutBuf() { return reinterpret_cast<unsigned char*>(out_buf_.data()); }

  TFbConnection* conn_;
  IStatement* stmt_;
  IMessageMetadata* in_meta_ = nullptr;
  IMessageMetadata* out_meta_ = nullptr;
  IResultSet* rs_ = nullptr;
  // Transaction of the last Execute. ReadBlob opens blobs in it, so it must stay active while rows
  // are fetched.
  ITransaction* cursor_tr_ = nullptr;
  unsigned type_ = 0;
  bool has_cursor_ = false;
  // Set when a statement without a cursor returned its one row into out_buf_; the next Fetch
  // delivers it.
  bool pending_row_ = false;
  std::int64_t affected_ = 0;
  std::vector<TFieldInfo> in_fields_, out_fields_;
  std::vector<TParamDesc> params_;
  std::vector<TColumnDesc> columns_;
  std::vector<std::uint64_t> in_buf_, out_buf_;  // 8-byte aligned message buffers
  // Reused per row for text conversion and blob contents.
  std::string text_, blob_;
};

// ---- connection ----

// "5 s", "1.5 s".
std::string Seconds(std::chrono::milliseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", static_cast<double>(d.count()) / 1000.0);
  return buf;
}

// Disconnects first, then builds the character set, status and attachment in locals. They move
// into members only after the attach succeeded, so a failed Connect leaves the object
// disconnected. The status starts without a character set, so errors from the attach come back
// unconverted.
void TFbConnection::Connect(const TConnectParams& params) {
  Disconnect();
  master_ = LoadFbClient(params.ClientLibrary);
  auto cs = std::make_unique<TFbCharset>(params.CharacterSet);
  auto status = std::make_unique<TStatus>(master_, nullptr);
  const std::string target = FbConnectString(params);

  // The client bounds the server's first answer by the attachment's connect
  // time-out, but not the TCP connection itself (a port whose packets are
  // dropped costs minutes of retries): a probe with the same limit goes
  // first.
  const std::chrono::milliseconds limit = params.ConnectTimeout;
  std::string host;
  int port = 0;
  // False for local paths and protocols other than TCP, which skip the probe.
  const bool tcp = FbTcpEndpoint(params, host, port);
  const std::string where = "the database server " + host + ":" + std::to_string(port);
  if (limit.count() > 0 && tcp) {
    std::string why;
    // Only a time-out stops here; a refused or unresolved endpoint is left for the attach to
    // report.
    if (platform::TcpProbe(host, port, limit, &why) == platform::TTcpProbe::TimedOut)
      throw EDatabaseError("Unable to connect to " + where + ": no answer within " +
                           Seconds(limit) + " (" + why + ")");
  }
  const auto started = std::chrono::steady_clock::now();

  IUtil* util = master_->getUtilInterface();
  IXpbBuilder* dpb = util->getXpbBuilder(status->get(), IXpbBuilder::DPB, nullptr, 0);
  status->Check();
  dpb->insertString(status->get(), isc_dpb_user_name, params.UserName.c_str());
  dpb->insertString(status->get(), isc_dpb_password, params.Password.c_str());
  dpb->insertString(status->get(), isc_dpb_lc_ctype, cs->Name().c_str());
  // Whole seconds, rounded up.
  const auto limit_s = std::chrono::ceil<std::chrono::seconds>(limit);
  // A zero limit sends no connect time-out at all.
  if (limit.count() > 0)
    dpb->insertInt(status->get(), isc_dpb_connect_timeout, static_cast<int>(limit_s.count()));
  // The inserts are checked together; on failure the builder is disposed before raising.
  if (status->Failed()) {
    dpb->dispose();
    status->Raise();
  }
  IProvider* provider = master_->getDispatcher();
  IAttachment* att =
      provider->attachDatabase(status->get(), target.c_str(), dpb->getBufferLength(status->get()),
                               dpb->getBuffer(status->get()));
  dpb->dispose();
  if (status->Failed() || !att) {
    // On failure the dispatcher is released here; on success it is kept in provider_ until
    // Disconnect. With a 1500 ms limit sent as 2 s, a failure after 1.8 s or more is reported as
    // no answer rather than with the server's own wording.
    provider->release();
    // A server that took the connection but never answered shows up as a
    // rejection once the time-out passed: say what happened.
    if (limit.count() > 0 && tcp &&
        std::chrono::steady_clock::now() - started >= limit_s - std::chrono::milliseconds(200))
      throw EDBServerError("Unable to connect to " + where + ": no answer within " +
                               Seconds(limit_s) + " (" + status->Text() + ")",
                           status->Code());
    status->Raise();
  }
  call_timeout_ = params.CallTimeout;
  provider_ = provider;
  att_ = att;
  cs_ = std::move(cs);
  status_ = std::move(status);
  status_->SetCharset(cs_.get());
}

// Kills the statements first, so none calls into the attachment once it is gone, and their
// destructors later do nothing. Both slots and the parked transaction are then rolled back, and
// the attachment is detached. A successful call lets go of its object, and only a failed one needs
// a release. This also runs at the start of Connect and in the destructor, and returns early when
// never connected.
void TFbConnection::Disconnect() noexcept {
  for (TFbStatement* s : std::vector<TFbStatement*>(live_)) s->Kill();
  live_.clear();
  if (!status_) return;
  // A frozen server would keep the goodbye waiting for ever.
  TFbDeadline deadline(master_, att_, call_timeout_);
  for (ITransaction** t : {&tr_[0], &tr_[1], &spare_read_}) {
    if (!*t) continue;
    (*t)->rollback(status_->get());
    if (status_->Failed()) (*t)->release();
    *t = nullptr;
  }
  reusable_[0] = reusable_[1] = false;
  if (att_) {
    att_->detach(status_->get());
    if (status_->Failed()) att_->release();
    att_ = nullptr;
  }
  // Disarmed before the provider is released, so the deadline bounds only the server calls above.
  deadline.Disarm();
  if (provider_) {
    provider_->release();
    provider_ = nullptr;
  }
  status_.reset();
  cs_.reset();
}

// True only when the ping succeeded and the deadline did not have to cut the call off.
bool TFbConnection::Ping() noexcept {
  if (!att_) return false;
  TFbDeadline deadline(master_, att_, call_timeout_);
  att_->ping(status_->get());
  const bool cut_off = deadline.Disarm();
  return !status_->Failed() && !cut_off;
}

// Commits the parked read transaction, so no idle transaction stays open on the server, then
// pings.
void TFbConnection::EndIdleTransactions() noexcept {
  if (!att_) return;
  TFbDeadline deadline(master_, att_, call_timeout_);
  if (spare_read_) {
    spare_read_->commit(status_->get());
    if (status_->Failed()) spare_read_->release();
    spare_read_ = nullptr;
  }
  // The client defers the freeing of statements to the next packet it
  // sends; a round trip now delivers it, so the server lets go of them.
  att_->ping(status_->get());
}

// A read-only read-committed start takes the parked transaction, if there is one, with no server
// call. Any other start builds a parameter block from isc_tpb_version3 followed by
// FbTransactionItems. A slot already in use raises.
void TFbConnection::StartTransaction(TTrSlot slot, const TTransactionOptions& options) {
  IAttachment* att = Attachment();
  if (tr_[Index(slot)]) throw EDatabaseError("Transaction is already active");
  const bool reusable = options.ReadOnly && options.Isolation == TIsolationLevel::ReadCommitted;
  if (reusable && spare_read_) {
    tr_[Index(slot)] = spare_read_;
    spare_read_ = nullptr;
    reusable_[Index(slot)] = true;
    return;
  }
  std::vector<unsigned char> tpb{isc_tpb_version3};
  std::vector<unsigned char> items = FbTransactionItems(options);
  tpb.insert(tpb.end(), items.begin(), items.end());
  ITransaction* t =
      att->startTransaction(status_->get(), static_cast<unsigned>(tpb.size()), tpb.data());
  status_->Check();
  tr_[Index(slot)] = t;
  reusable_[Index(slot)] = reusable;
}

// A reusable transaction is parked instead of ended when nothing is parked yet, whether commit or
// rollback was asked; being read-only, it holds no changes. Otherwise the slot is cleared on
// success and on failure alike, so a transaction that failed to end never stays in the slot.
void TFbConnection::EndTransaction(TTrSlot slot, bool commit) {
  ITransaction*& t = tr_[Index(slot)];
  if (!t) throw EDatabaseError("Transaction is not active");
  if (reusable_[Index(slot)] && !spare_read_) {
    reusable_[Index(slot)] = false;
    spare_read_ = t;
    t = nullptr;
    return;
  }
  reusable_[Index(slot)] = false;
  if (commit) {
    t->commit(status_->get());
  } else {
    // A rollback is what the pool does when a connection comes back: a
    // frozen server must not keep it waiting. Cut off, the work is undone
    // by the server all the same when it finds the session gone.
    TFbDeadline deadline(master_, att_, call_timeout_);
    t->rollback(status_->get());
    if (deadline.Disarm()) {
      // The client counts a rollback on a lost connection as done; the
      // session is dead all the same, which the caller must learn.
      if (status_->Failed()) t->release();
      t = nullptr;
      throw EDatabaseError("The database server did not answer the rollback within " +
                           Seconds(call_timeout_) + "; the connection was closed");
    }
  }
  // A successful end lets go of the transaction, so only the slot is cleared.
  if (!status_->Failed()) {
    t = nullptr;
    return;
  }
  // The transaction failed to end: keep nothing of it. A failed commit is
  // rolled back first, so no work stays pending on the server.
  std::string text = status_->Text();
  std::int64_t code = status_->Code();
  if (commit) {
    t->rollback(status_->get());
    if (status_->Failed()) t->release();
  } else {
    // A failed rollback leaves the object only to release.
    t->release();
  }
  t = nullptr;
  throw EDBServerError(text, code);
}

void TFbConnection::Commit(TTrSlot slot) { EndTransaction(slot, true); }
void TFbConnection::Rollback(TTrSlot slot) { EndTransaction(slot, false); }

// Prepares inside whichever transaction is active, read slot first. With none active, it starts a
// short read-only one and rolls it back after the prepare.
std::unique_ptr<IDriverStatement> TFbConnection::Prepare(const std::string& sql) {
  IAttachment* att = Attachment();
  ITransaction* t =
      tr_[Index(TTrSlot::Read)] ? tr_[Index(TTrSlot::Read)] : tr_[Index(TTrSlot::Update)];
  bool own = false;
  if (!t) {
    // Preparing needs a transaction; a short read-only one of our own.
    static const unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                         isc_tpb_rec_version, isc_tpb_nowait};
    t = att->startTransaction(status_->get(), sizeof kTpb, kTpb);
    status_->Check();
    own = true;
  }
  scratch_.clear();
  cs_->FromUtf8(sql, scratch_);
  IStatement* s = att->prepare(status_->get(), t, static_cast<unsigned>(scratch_.size()),
                               scratch_.data(), kDialect, IStatement::PREPARE_PREFETCH_METADATA);
  const bool failed = status_->Failed();
  // Error text and code are saved before the rollback of our own transaction reuses the status.
  // The failed prepare raises only after that transaction has ended.
  std::string text = failed ? status_->Text() : std::string();
  std::int64_t code = failed ? status_->Code() : 0;
  if (own) {
    t->rollback(status_->get());
    if (status_->Failed()) t->release();
  }
  if (failed || !s) throw EDBServerError(text, code);
  return std::make_unique<TFbStatement>(this, s);
}

// Runs the SQL once in the slot's transaction, converted to the connection character set, with no
// parameters and no rows returned.
void TFbConnection::ExecuteImmediate(TTrSlot slot, const std::string& sql) {
  IAttachment* att = Attachment();
  ITransaction* t = Tr(slot);
  scratch_.clear();
  cs_->FromUtf8(sql, scratch_);
  ITransaction* r = att->execute(status_->get(), t, static_cast<unsigned>(scratch_.size()),
                                 scratch_.data(), kDialect, nullptr, nullptr, nullptr, nullptr);
  status_->Check();
  if (r != t) tr_[Index(slot)] = r;  // a statement that ended or replaced the transaction
}

// ---- statement ----

TFbStatement::TFbStatement(TFbConnection* conn, IStatement* stmt) : conn_(conn), stmt_(stmt) {
  // Registers before Describe, so Disconnect can find the statement as soon as it exists.
  conn_->Register(this);
  try {
    Describe();
  } catch (...) {
    // The pointer is saved because Kill clears conn_; a failed Describe then leaves nothing
    // registered and nothing held.
    TFbConnection* conn = conn_;
    Kill();
    conn->Unregister(this);
    throw;
  }
}

// A killed statement, with conn_ null, makes no calls at all. Otherwise the cursor is closed, the
// metadata released and the statement freed on the server; the statement is released only when
// free fails.
TFbStatement::~TFbStatement() {
  if (!conn_) return;
  CloseCursor();
  TStatus& st = conn_->Status();
  if (in_meta_) in_meta_->release();
  if (out_meta_) out_meta_->release();
  if (stmt_) {
    stmt_->free(st.get());
    if (st.Failed()) stmt_->release();
  }
  conn_->Unregister(this);
}

// Releases every client object with no server call, for an attachment about to go away. conn_
// becomes null, which makes Execute and Fetch raise "Connection is closed" and turns the
// destructor into a no-op.
void TFbStatement::Kill() noexcept {
  if (rs_) rs_->release();
  rs_ = nullptr;
  if (in_meta_) in_meta_->release();
  if (out_meta_) out_meta_->release();
  in_meta_ = out_meta_ = nullptr;
  if (stmt_) stmt_->release();
  stmt_ = nullptr;
  conn_ = nullptr;
}

// The low bit of the type is the nullable flag and is dropped, so a nullable VARCHAR compares
// equal to SQL_VARYING. The status is checked once per field, after all of its calls.
void TFbStatement::ReadFields(IMessageMetadata* meta, std::vector<TFieldInfo>& out) {
  TStatus& st = conn_->Status();
  const unsigned n = meta->getCount(st.get());
  st.Check();
  out.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    TFieldInfo& f = out[i];
    f.type = meta->getType(st.get(), i) & ~1u;
    f.sub_type = meta->getSubType(st.get(), i);
    f.length = meta->getLength(st.get(), i);
    f.scale = meta->getScale(st.get(), i);
    f.charset = meta->getCharSet(st.get(), i) & 0xFF;
    f.offset = meta->getOffset(st.get(), i);
    f.null_offset = meta->getNullOffset(st.get(), i);
    st.Check();
  }
}

// Transaction-control statements are refused, since they must go through Commit or Rollback. A
// cursor exists only for SELECT and SELECT FOR UPDATE.
void TFbStatement::Describe() {
  TStatus& st = conn_->Status();
  type_ = stmt_->getType(st.get());
  st.Check();
  if (type_ == isc_info_sql_stmt_start_trans || type_ == isc_info_sql_stmt_commit ||
      type_ == isc_info_sql_stmt_rollback)
    throw EDatabaseError(
        "Transaction control statements cannot run as queries; use Commit or Rollback");
  has_cursor_ = type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;

  // Input: CHAR parameters travel as VARCHAR of the same length, so short
  // text needs no padding.
  IMessageMetadata* in = stmt_->getInputMetadata(st.get());
  st.Check();
  std::vector<TFieldInfo> fields;
  ReadFields(in, fields);
  bool has_char = std::any_of(fields.begin(), fields.end(),
                              [](const TFieldInfo& f) { return f.type == SQL_TEXT; });
  if (has_char) {
    IMetadataBuilder* b = in->getBuilder(st.get());
    // Any failure of the builder reaches st.Check below and raises; the coerced metadata replaces
    // the original only on success.
    if (!st.Failed()) {
      for (unsigned i = 0; i < fields.size(); ++i)
        if (fields[i].type == SQL_TEXT) b->setType(st.get(), i, SQL_VARYING);
      IMessageMetadata* coerced = st.Failed() ? nullptr : b->getMetadata(st.get());
      b->release();
      if (coerced) {
        in->release();
        in = coerced;
      }
    }
    st.Check();
    // Coercion moves offsets and changes the message length, so the fields are read again.
    ReadFields(in, fields);
  }
  in_meta_ = in;
  in_fields_ = std::move(fields);
  const unsigned in_len = in_meta_->getMessageLength(st.get());
  st.Check();
  // Rounded up to whole 8-byte words, plus one more: a 20-byte message gets 4 words (32 bytes),
  // and an empty one still gets one word.
  in_buf_.assign((in_len + 7) / 8 + 1, 0);
  params_.resize(in_fields_.size());
  for (size_t i = 0; i < in_fields_.size(); ++i) {
    params_[i].Kind = KindOf(in_fields_[i]);
    params_[i].Size = SizeOf(in_fields_[i]);
  }

  out_meta_ = stmt_->getOutputMetadata(st.get());
  st.Check();
  ReadFields(out_meta_, out_fields_);
  const unsigned out_len = out_meta_->getMessageLength(st.get());
  st.Check();
  out_buf_.assign((out_len + 7) / 8 + 1, 0);
  columns_.resize(out_fields_.size());
  for (unsigned i = 0; i < out_fields_.size(); ++i) {
    const char* alias = out_meta_->getAlias(st.get(), i);
    st.Check();
    columns_[i].Name.clear();
    // Column names are the aliases converted to UTF-8; a null alias gives an empty name.
    conn_->Charset().ToUtf8(alias ? alias : "", columns_[i].Name);
    columns_[i].Kind = KindOf(out_fields_[i]);
    columns_[i].Size = SizeOf(out_fields_[i]);
  }
}

// A text blob (sub_type 1) gets the UTF-8 text converted to the connection character set, unless
// the value is Bytes. Any other blob takes the stored bytes as they are, or else the value's text.
// The content goes in segments of at most 32768 bytes, so 70000 bytes are written as 32768, 32768
// and 4464. An empty value writes no segment and gives an empty blob.
void TFbStatement::PutBlob(const TFieldInfo& f, const Variant& v, ISC_QUAD* id, ITransaction* tr) {
  TStatus& st = conn_->Status();
  std::string& data = conn_->Scratch();
  data.clear();
  if (f.sub_type == 1 && v.Kind() != VarType::Bytes) {
    const std::string* p = v.TextPtr();
    conn_->Charset().FromUtf8(p ? std::string_view(*p) : std::string_view(v.ToString()), data);
  } else {
    const std::string* p = v.TextPtr();
    if (p)
      data = *p;
    else
      data = v.ToString();
  }
  IBlob* blob = conn_->Attachment()->createBlob(st.get(), tr, id, 0, nullptr);
  st.Check();
  size_t pos = 0;
  while (pos < data.size()) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(data.size() - pos, 32768));
    blob->putSegment(st.get(), n, data.data() + pos);
    // A failed segment cancels the blob; text and code are kept first because cancel reuses the
    // status.
    if (st.Failed()) {
      std::string text = st.Text();
      std::int64_t code = st.Code();
      blob->cancel(st.get());
      if (st.Failed()) blob->release();
      throw EDBServerError(text, code);
    }
    pos += n;
  }
  blob->close(st.get());
  if (st.Failed()) {
    std::string text = st.Text();
    std::int64_t code = st.Code();
    blob->release();
    throw EDBServerError(text, code);
  }
}

// The null indicator is set to -1 for Null and Unassigned and to 0 otherwise. A non-null value
// goes at offset in the field's own layout. A blob is created in tr before its id is stored, so it
// belongs to the executing transaction.
void TFbStatement::PutParam(const TFieldInfo& f, const Variant& v, unsigned char* buf,
                            ITransaction* tr) {
  short* null_flag = reinterpret_cast<short*>(buf + f.null_offset);
  if (v.IsNull() || v.IsUnassigned()) {
    *null_flag = -1;
    return;
  }
  *null_flag = 0;
  unsigned char* p = buf + f.offset;
  switch (f.type) {
    case SQL_VARYING:
    case SQL_TEXT: {
      std::string& s = conn_->Scratch();
      s.clear();
      const std::string* src = v.TextPtr();
      std::string tmp;
      if (!src) {
        tmp = v.ToString();
        src = &tmp;
      }
      // OCTETS fields and Bytes values keep their bytes; everything else is converted from UTF-8.
      if (f.charset == kOctets || v.Kind() == VarType::Bytes)
        s = *src;
      else
        conn_->Charset().FromUtf8(*src, s);
      // The limit is in bytes, while the message reports characters. A UTF8 VARCHAR(10) holds 40
      // bytes, so 41 bytes report "expected length 10, actual 41".
      if (s.size() > f.length)
        throw EDatabaseError(
            "arithmetic exception, numeric overflow, or string truncation\n"
            "-string right truncation\n-expected length " +
            std::to_string(SizeOf(f) ? SizeOf(f) : static_cast<int>(f.length)) + ", actual " +
            std::to_string(s.size()));
      // VARCHAR is a 2-byte length followed by the bytes; CHAR is padded with spaces to its full
      // length.
      if (f.type == SQL_VARYING) {
        const unsigned short len = static_cast<unsigned short>(s.size());
        std::memcpy(p, &len, sizeof len);
        std::memcpy(p + sizeof len, s.data(), s.size());
      } else {
        std::memcpy(p, s.data(), s.size());
        std::memset(p + s.size(), ' ', f.length - s.size());
      }
      break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      std::int64_t i;
      if (f.scale == 0) {
        i = v.AsInt64();
      } else {
        // Scaled fields take the value times ten to the minus scale, rounded half away from zero.
        // 12.345 into NUMERIC(9,2), scale -2, gives 1234.5 and is stored as 1235. NaN and
        // magnitudes from 9.2e18 upward fail the check and raise before llround.
        const double scaled = v.AsDouble() * Pow10(-f.scale);
        if (!(std::fabs(scaled) < 9.2e18)) Overflow();
        i = std::llround(scaled);
      }
      // The range check uses the field's own width, so 40000 into a SMALLINT raises instead of
      // wrapping.
      if (f.type == SQL_SHORT) {
        if (i < std::numeric_limits<std::int16_t>::min() ||
            i > std::numeric_limits<std::int16_t>::max())
          Overflow();
        const std::int16_t x = static_cast<std::int16_t>(i);
        std::memcpy(p, &x, sizeof x);
      } else if (f.type == SQL_LONG) {
        if (i < std::numeric_limits<std::int32_t>::min() ||
            i > std::numeric_limits<std::int32_t>::max())
          Overflow();
        const std::int32_t x = static_cast<std::int32_t>(i);
        std::memcpy(p, &x, sizeof x);
      } else {
        std::memcpy(p, &i, sizeof i);
      }
      break;
    }
    case SQL_FLOAT: {
      // Narrowed to float, which keeps only about 7 significant digits.
      const float x = static_cast<float>(v.AsDouble());
      std::memcpy(p, &x, sizeof x);
      break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      const double x = v.AsDouble();
      std::memcpy(p, &x, sizeof x);
      break;
    }
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
      ISC_DATE d;
      ISC_TIME t;
      // Only the part the field holds is stored: a DATE drops the time, and a TIME drops the date.
      ToIsc(v.AsDateTime(), d, t);
      if (f.type == SQL_TIMESTAMP) {
        ISC_TIMESTAMP ts{d, t};
        std::memcpy(p, &ts, sizeof ts);
      } else if (f.type == SQL_TYPE_DATE) {
        std::memcpy(p, &d, sizeof d);
      } else {
        std::memcpy(p, &t, sizeof t);
      }
      break;
    }
    case SQL_BOOLEAN: {
      const FB_BOOLEAN b = v.AsBoolean() ? FB_TRUE : FB_FALSE;
      std::memcpy(p, &b, sizeof b);
      break;
    }
    case SQL_BLOB: {
      ISC_QUAD id{};
      PutBlob(f, v, &id, tr);
      std::memcpy(p, &id, sizeof id);
      break;
    }
    // The field carries only its indicator.
    case SQL_NULL:
      break;
    default:
      throw EDatabaseError("Parameter type " + std::to_string(f.type) + " is not supported");
  }
}

// Closes any open cursor and clears the previous result first. It then writes every parameter and
// either opens a cursor or executes once, remembering the transaction in cursor_tr_ for ReadBlob.
void TFbStatement::Execute(TTrSlot slot, std::span<const Variant> params) {
  if (!conn_) throw EDatabaseError("Connection is closed");
  CloseCursor();
  pending_row_ = false;
  affected_ = 0;
  // Counts must match exactly: two Variants for three markers raise "Statement expects 3
  // parameters, got 2".
  if (params.size() != in_fields_.size())
    throw EDatabaseError("Statement expects " + std::to_string(in_fields_.size()) +
                         " parameters, got " + std::to_string(params.size()));
  ITransaction* tr = conn_->Tr(slot);
  TStatus& st = conn_->Status();
  for (size_t i = 0; i < in_fields_.size(); ++i) PutParam(in_fields_[i], params[i], InBuf(), tr);

  if (has_cursor_) {
    rs_ = stmt_->openCursor(st.get(), tr, in_meta_, InBuf(), out_meta_, 0);
    if (st.Failed()) {
      // Cleared, so that CloseCursor never touches a result set that was not opened.
      rs_ = nullptr;
      st.Raise();
    }
    cursor_tr_ = tr;
    return;
  }
  // Without a cursor, a statement with output fields gets its one row straight into the output
  // buffer, and pending_row_ lets the next Fetch hand it out.
  const bool has_row = !out_fields_.empty();
  stmt_->execute(st.get(), tr, in_meta_, InBuf(), has_row ? out_meta_ : nullptr,
                 has_row ? OutBuf() : nullptr);
  st.Check();
  cursor_tr_ = tr;
  pending_row_ = has_row;
  // Row counts are asked for only for these statement types; the rest report 0.
  if (type_ == isc_info_sql_stmt_insert || type_ == isc_info_sql_stmt_update ||
      type_ == isc_info_sql_stmt_delete || type_ == isc_info_sql_stmt_exec_procedure) {
    affected_ = static_cast<std::int64_t>(stmt_->getAffectedRecords(st.get()));
    st.Check();
  }
}

// A successful close lets go of the result set, and a failed one needs a release. After Kill this
// does nothing, since Kill already released it.
void TFbStatement::CloseCursor() noexcept {
  if (!rs_ || !conn_) return;
  TStatus& st = conn_->Status();
  rs_->close(st.get());
  if (st.Failed()) rs_->release();
  rs_ = nullptr;
}

// Opens the blob in cursor_tr_, the transaction that produced the row, and reads it in 32768-byte
// pieces until the client reports no more data. A longer segment simply arrives over several
// calls. Text blobs are converted to UTF-8, and other blobs go into the row as bytes.
void TFbStatement::ReadBlob(const TFieldInfo& f, ISC_QUAD id, TRowSet& rows) {
  TStatus& st = conn_->Status();
  IBlob* blob = conn_->Attachment()->openBlob(st.get(), cursor_tr_, &id, 0, nullptr);
  st.Check();
  blob_.clear();
  char chunk[32768];
  for (;;) {
    unsigned got = 0;
    const int r = blob->getSegment(st.get(), sizeof chunk, chunk, &got);
    if (st.Failed()) {
      std::string text = st.Text();
      std::int64_t code = st.Code();
      blob->release();
      throw EDBServerError(text, code);
    }
    blob_.append(chunk, got);
    if (r == IStatus::RESULT_NO_DATA) break;
  }
  blob->close(st.get());
  // A failed close is not raised: the data has already been read, and the blob is only released.
  if (st.Failed()) blob->release();
  if (f.sub_type == 1) {
    text_.clear();
    conn_->Charset().ToUtf8(blob_, text_);
    rows.AddText(text_);
  } else {
    rows.AddBytes(blob_);
  }
}

// Any exception cancels the half-built row, so the TRowSet never holds a row with columns missing.
void TFbStatement::DecodeRow(TRowSet& rows) {
  const unsigned char* buf = OutBuf();
  rows.BeginRow();
  try {
    for (const TFieldInfo& f : out_fields_) {
      short null_flag;
      std::memcpy(&null_flag, buf + f.null_offset, sizeof null_flag);
      // Any non-zero indicator means null, and the value bytes are not read.
      if (null_flag) {
        rows.AddNull();
        continue;
      }
      const unsigned char* p = buf + f.offset;
      switch (f.type) {
        case SQL_VARYING:
        case SQL_TEXT: {
          std::string_view data;
          if (f.type == SQL_VARYING) {
            unsigned short len;
            std::memcpy(&len, p, sizeof len);
            data = std::string_view(reinterpret_cast<const char*>(p + sizeof len), len);
          } else {
            data = std::string_view(reinterpret_cast<const char*>(p), f.length);
          }
          // OCTETS text keeps its bytes, padding included.
          if (f.charset == kOctets) {
            rows.AddBytes(data);
            break;
          }
          // CHAR values lose their trailing spaces: "ab" stored in CHAR(5) comes back as "ab".
          if (f.type == SQL_TEXT)
            while (!data.empty() && data.back() == ' ') data.remove_suffix(1);
          if (conn_->Charset().PassThrough()) {
            rows.AddText(data);
          } else {
            text_.clear();
            conn_->Charset().ToUtf8(data, text_);
            rows.AddText(text_);
          }
          break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
          std::int64_t i;
          if (f.type == SQL_SHORT) {
            std::int16_t x;
            std::memcpy(&x, p, sizeof x);
            i = x;
          } else if (f.type == SQL_LONG) {
            std::int32_t x;
            std::memcpy(&x, p, sizeof x);
            i = x;
          } else {
            std::memcpy(&i, p, sizeof i);
          }
          // Scaled integers are divided back: 1235 with scale -2 becomes 12.35 as a Double, as
          // KindOf reports.
          if (f.scale != 0)
            rows.AddDouble(static_cast<double>(i) / Pow10(-f.scale));
          else if (f.type == SQL_INT64)
            rows.AddInt64(i);
          else
            rows.AddInt32(static_cast<std::int32_t>(i));
          break;
        }
        case SQL_FLOAT: {
          float x;
          std::memcpy(&x, p, sizeof x);
          rows.AddDouble(x);
          break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
          double x;
          std::memcpy(&x, p, sizeof x);
          rows.AddDouble(x);
          break;
        }
        case SQL_TIMESTAMP: {
          ISC_TIMESTAMP ts;
          std::memcpy(&ts, p, sizeof ts);
          rows.AddDateTime(FromIsc(ts.timestamp_date, ts.timestamp_time));
          break;
        }
        case SQL_TYPE_DATE: {
          ISC_DATE d;
          std::memcpy(&d, p, sizeof d);
          rows.AddDateTime(FromIsc(d, 0));
          break;
        }
        case SQL_TYPE_TIME: {
          ISC_TIME t;
          std::memcpy(&t, p, sizeof t);
          // A TIME has no date, so it becomes a fraction of day zero: 06:00 gives 0.25.
          rows.AddDateTime(TDateTime{static_cast<double>(t) / kTimeUnitsPerDay});
          break;
        }
        case SQL_BOOLEAN:
          // Any non-zero byte reads as true.
          rows.AddBoolean(*p != 0);
          break;
        case SQL_BLOB: {
          ISC_QUAD id;
          std::memcpy(&id, p, sizeof id);
          ReadBlob(f, id, rows);
          break;
        }
        case SQL_NULL:
          rows.AddNull();
          break;
        default:
          throw EDatabaseError("Column type " + std::to_string(f.type) + " is not supported");
      }
    }
  } catch (...) {
    rows.CancelRow();
    throw;
  }
  rows.EndRow();
}

// The row of an executed statement without a cursor is handed out first, once. Otherwise up to
// max_rows rows are pulled from the cursor. The cursor is closed at the end of the data, on a
// fetch error and on a decode error, so later calls return 0 until the next Execute.
size_t TFbStatement::Fetch(TRowSet& rows, size_t max_rows) {
  if (!conn_) throw EDatabaseError("Connection is closed");
  if (pending_row_) {
    pending_row_ = false;
    if (max_rows == 0) return 0;
    DecodeRow(rows);
    return 1;
  }
  if (!rs_) return 0;
  TStatus& st = conn_->Status();
  size_t n = 0;
  while (n < max_rows) {
    const int r = rs_->fetchNext(st.get(), OutBuf());
    if (st.Failed()) {
      // Error text is read before CloseCursor reuses the status.
      std::string text = st.Text();
      std::int64_t code = st.Code();
      CloseCursor();
      throw EDBServerError(text, code);
    }
    if (r == IStatus::RESULT_NO_DATA) {
      CloseCursor();
      break;
    }
    try {
      DecodeRow(rows);
    } catch (...) {
      CloseCursor();
      throw;
    }
    ++n;
  }
  return n;
}

// ---- helpers ----

struct TTpbName {
  const char* name;
  unsigned char tag;
  // Only lock_timeout takes a value, written after its tag as a length byte 4 and then four bytes,
  // lowest first.
  bool has_value;
};
// Names are matched after lower-casing and dropping an isc_tpb_ prefix, so "ISC_TPB_NOWAIT" and
// "nowait" give the same item.
constexpr TTpbName kTpbNames[] = {
    {"consistency", isc_tpb_consistency, false},
    {"concurrency", isc_tpb_concurrency, false},
    {"shared", isc_tpb_shared, false},
    {"protected", isc_tpb_protected, false},
    {"exclusive", isc_tpb_exclusive, false},
    {"wait", isc_tpb_wait, false},
    {"nowait", isc_tpb_nowait, false},
    {"read", isc_tpb_read, false},
    {"write", isc_tpb_write, false},
    {"ignore_limbo", isc_tpb_ignore_limbo, false},
    {"read_committed", isc_tpb_read_committed, false},
    {"autocommit", isc_tpb_autocommit, false},
    {"rec_version", isc_tpb_rec_version, false},
    {"no_rec_version", isc_tpb_no_rec_version, false},
    {"restart_requests", isc_tpb_restart_requests, false},
    {"no_auto_undo", isc_tpb_no_auto_undo, false},
    {"lock_timeout", isc_tpb_lock_timeout, true},
};

}  // namespace

std::unique_ptr<IDriverConnection> CreateFbConnection() {
  return std::make_unique<TFbConnection>();
}

std::string FbConnectString(const TConnectParams& params) {
  const std::string protocol = Upper(Trim(params.Protocol));
  if (protocol == "LOCAL" || (params.Server.empty() && (protocol.empty() || protocol == "TCP")))
    return params.Database;
  if (protocol.empty() || protocol == "TCP") {
    std::string s = "inet://" + params.Server;
    if (params.Port > 0) s += ":" + std::to_string(params.Port);
    return s + "/" + params.Database;
  }
  throw EDatabaseError("Unknown protocol \"" + params.Protocol +
                       "\": use TCP (server and port) or Local (a path or alias as it stands)");
}

// Finds the host and port that the connection will reach, for the TCP probe. It returns false when
// there is nothing to probe (a local path or another protocol) or when the text cannot be read.
// With Server set, the port is 3050 when Port is 0 or less.
bool FbTcpEndpoint(const TConnectParams& params, std::string& host, int& port) {
  constexpr int kDefaultPort = 3050;
  const std::string protocol = Upper(Trim(params.Protocol));
  const bool as_is =
      protocol == "LOCAL" || (params.Server.empty() && (protocol.empty() || protocol == "TCP"));
  if (!as_is) {
    if (protocol != "TCP" && !protocol.empty()) return false;
    host = params.Server;
    port = params.Port > 0 ? params.Port : kDefaultPort;
    return true;
  }
  // A connection string handed over as it stands.
  std::string_view d = params.Database;
  // 1 to 5 digits and above 0: "3051" gives 3051, while "0", "" and "30a" fail.
  auto number = [](std::string_view digits, int& out) {
    if (digits.empty() || digits.size() > 5) return false;
    out = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return out > 0;
  };
  if (d.size() > 7 && Upper(std::string(d.substr(0, 7))) == "INET://") {
    d.remove_prefix(7);
    const size_t slash = d.find('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    std::string_view hp = d.substr(0, slash);
    const size_t colon = hp.rfind(':');
    port = kDefaultPort;
    if (colon != std::string_view::npos && hp.front() != '[') {
      if (!number(hp.substr(colon + 1), port)) return false;
      hp = hp.substr(0, colon);
    }
    host = std::string(hp);
    return !host.empty();
  }
  // "host/port:path" or "host:path"; a single letter before the colon is a
  // drive, and a path starting with '/' has no host.
  const size_t colon = d.find(':');
  // "srv/3051:/data/db.fdb" gives srv and 3051. "C:\db.fdb" fails because its colon is at position
  // 1, and "/data/db.fdb" fails for its leading slash.
  if (colon == std::string_view::npos || colon < 2 || d.front() == '/') return false;
  std::string_view hp = d.substr(0, colon);
  port = kDefaultPort;
  if (const size_t slash = hp.find('/'); slash != std::string_view::npos) {
    if (!number(hp.substr(slash + 1), port)) return false;
    hp = hp.substr(0, slash);
  }
  // Host text with a backslash or a space is taken for a path, not a host.
  if (hp.find_first_of("\\ ") != std::string_view::npos) return false;
  host = std::string(hp);
  return !host.empty();
}

// Read committed always gives the same four items and ignores Params. Any other isolation is built
// from Params, split on ';', ',' or newlines into "name" or "name=value" items. They are kept in
// the given order, duplicates included. When no read or write item was named, one chosen by
// ReadOnly is put first. Unknown names raise.
std::vector<unsigned char> FbTransactionItems(const TTransactionOptions& o) {
  std::vector<unsigned char> items;
  if (o.Isolation == TIsolationLevel::ReadCommitted) {
    items = {static_cast<unsigned char>(o.ReadOnly ? isc_tpb_read : isc_tpb_write),
             isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    return items;
  }
  bool has_mode = false;
  std::string_view rest = o.Params;
  while (!rest.empty()) {
    size_t cut = rest.find_first_of(";,\n");
    std::string item = Trim(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (item.empty()) continue;
    std::string value;
    if (size_t eq = item.find('='); eq != std::string::npos) {
      value = Trim(std::string_view(item).substr(eq + 1));
      item = Trim(std::string_view(item).substr(0, eq));
    }
    std::string name = item;
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (name.rfind("isc_tpb_", 0) == 0) name = name.substr(8);
    const TTpbName* found = nullptr;
    for (const TTpbName& t : kTpbNames)
      if (name == t.name) found = &t;
    if (!found) throw EDatabaseError("Unknown transaction parameter \"" + item + "\"");
    items.push_back(found->tag);
    if (found->tag == isc_tpb_read || found->tag == isc_tpb_write) has_mode = true;
    if (found->has_value) {
      char* end = nullptr;
      long v = std::strtol(value.c_str(), &end, 10);
      // "lock_timeout=300" adds the tag, a length byte 4, then 44, 1, 0, 0. A missing, negative,
      // non-numeric or too large value raises.
      if (value.empty() || *end != '\0' || v < 0 || v > std::numeric_limits<std::int32_t>::max())
        throw EDatabaseError("Transaction parameter \"" + item + "\" needs a whole number");
      const std::uint32_t u = static_cast<std::uint32_t>(v);
      items.push_back(4);
      for (int i = 0; i < 4; ++i) items.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
  }
  if (!has_mode)
    items.insert(items.begin(),
                 static_cast<unsigned char>(o.ReadOnly ? isc_tpb_read : isc_tpb_write));
  return items;
}

namespace {

// Attaches, or creates when create is set, with its own parameter block; the session character set
// here is always UTF8, whatever CharacterSet says. On create it sets the page size, dialect 3 and
// the database's default character set (CharacterSet, or UTF8 when empty). Forced writes are
// switched off only when asked. The dispatcher is released right after the call, and errors keep
// the client's raw text.
IAttachment* OpenForAdmin(IMaster* master, TStatus& st, const TConnectParams& params, bool create,
                          int page_size, bool forced_writes = true) {
  IUtil* util = master->getUtilInterface();
  IXpbBuilder* dpb = util->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
  st.Check();
  dpb->insertString(st.get(), isc_dpb_user_name, params.UserName.c_str());
  dpb->insertString(st.get(), isc_dpb_password, params.Password.c_str());
  dpb->insertString(st.get(), isc_dpb_lc_ctype, "UTF8");
  if (create) {
    dpb->insertInt(st.get(), isc_dpb_page_size, page_size);
    dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
    if (!forced_writes) dpb->insertInt(st.get(), isc_dpb_force_write, 0);
    const std::string cs = params.CharacterSet.empty() ? "UTF8" : params.CharacterSet;
    dpb->insertString(st.get(), isc_dpb_set_db_charset, cs.c_str());
  }
  if (st.Failed()) {
    dpb->dispose();
    st.Raise();
  }
  IProvider* prov = master->getDispatcher();
  const std::string target = FbConnectString(params);
  IAttachment* att =
      create ? prov->createDatabase(st.get(), target.c_str(), dpb->getBufferLength(st.get()),
                                    dpb->getBuffer(st.get()))
             : prov->attachDatabase(st.get(), target.c_str(), dpb->getBufferLength(st.get()),
                                    dpb->getBuffer(st.get()));
  dpb->dispose();
  prov->release();
  if (st.Failed() || !att) st.Raise();
  return att;
}

}  // namespace

// Creates the database and detaches at once, leaving it closed for a normal Connect.
void FbCreateDatabase(const TConnectParams& params, int page_size, bool forced_writes) {
  IMaster* master = LoadFbClient(params.ClientLibrary);
  TStatus st(master, nullptr);
  IAttachment* att = OpenForAdmin(master, st, params, true, page_size, forced_writes);
  att->detach(st.get());
  if (st.Failed()) {
    att->release();
    st.Raise();
  }
}

// Attaches and drops. A successful drop ends the attachment. A failed one saves the error,
// detaches (releasing the attachment if the detach fails too) and raises the drop's error.
void FbDropDatabase(const TConnectParams& params) {
  IMaster* master = LoadFbClient(params.ClientLibrary);
  TStatus st(master, nullptr);
  IAttachment* att = OpenForAdmin(master, st, params, false, 0);
  att->dropDatabase(st.get());
  if (st.Failed()) {
    std::string text = st.Text();
    std::int64_t code = st.Code();
    att->detach(st.get());
    if (st.Failed()) att->release();
    throw EDBServerError(text, code);
  }
}

}  // namespace db::firebird
