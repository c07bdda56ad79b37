#include "db/ConnectionsPoolUnit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <utility>
#include <vector>

#include "db/mysql/MySqlDriver.h"
#include "log/LogUnitEx.h"

namespace {

// The run-time library's conversion error for a text that is no number.
OXBRIN_DECLARE_EXCEPTION(EConvertError, Exception);

std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int StrToInt(const std::string& s) {
  std::string_view v(s);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
    throw EConvertError("'" + s + "' is not a valid integer value");
  return out;
}

void PoolDebugHook(const std::string& text) { LogDebug(text); }

void DestroySilently(std::unique_ptr<TDBConnection> c) noexcept {
  try {
    c.reset();
  } catch (...) {
    // A failure while destroying a connection reaches nobody.
  }
}

// The pool lock: the process-wide pool reference and ConnectionParams.
std::mutex g_pool_lock;
// Allocated once and never freed: a pool created on demand (tests, tools)
// must not be torn down by static destruction after the client libraries.
std::shared_ptr<TConnectionsPool>& PoolRef() {
  static auto* ref = new std::shared_ptr<TConnectionsPool>();
  return *ref;
}
TMyConnectionParams& Params() {
  static auto* params = new TMyConnectionParams();
  return *params;
}

}  // namespace

// A connection of the pool: knows the pool object that created it, so it can
// be taken back into that pool's lists, and whether it is lent out.
class TConnectionsPool::TPooled : public TDBConnection {
 public:
  TPooled(TCvnConnectionType cbType, std::shared_ptr<TConnectionsPool> owner)
      : TDBConnection(cbType), Owner(std::move(owner)) {}
  const std::shared_ptr<TConnectionsPool> Owner;
  std::atomic<bool> Lent{false};
};

TConnectionsPool::TConnectionsPool(bool set_hook) {
  if (set_hook) DBDebugHook = &PoolDebugHook;
}

TConnectionsPool::~TConnectionsPool() { Close(); }

void TConnectionsPool::Close() noexcept {
  // Only the first call clears the hook: the object itself may outlive its
  // closing (detached loans keep it) and must not clear the hook that a
  // later pool set.
  if (FClosed.exchange(true)) return;
  std::list<std::unique_ptr<TPooled>> idle;
  {
    std::lock_guard lock(FFreeLock);
    FFreeClosed = true;
    idle.swap(ListFree);
  }
  while (!idle.empty()) {
    std::unique_ptr<TDBConnection> c(idle.front().release());
    idle.pop_front();
    DestroySilently(std::move(c));
  }
  {
    std::lock_guard lock(FBusyLock);
    FBusyClosed = true;
    // Detached: from now on each lent connection owns itself until its
    // borrower gives it back, which destroys it.
    for (auto& c : ListBusy) static_cast<void>(c.release());
    ListBusy.clear();
  }
  DBDebugHook = nullptr;
}

std::shared_ptr<TConnectionsPool> TConnectionsPool::Current() {
  std::lock_guard lock(g_pool_lock);
  auto& ref = PoolRef();
  if (!ref) ref.reset(new TConnectionsPool(true));
  return ref;
}

void TConnectionsPool::StartConnectionsPool() { static_cast<void>(Current()); }

void TConnectionsPool::ShutdownConnectionsPool() {
  std::shared_ptr<TConnectionsPool> old;
  {
    std::lock_guard lock(g_pool_lock);
    old = std::exchange(PoolRef(), nullptr);
  }
  if (old) old->Close();
  std::lock_guard lock(g_pool_lock);
  Params() = TMyConnectionParams{};
}

void TConnectionsPool::ReCreateConnectionPool() {
  std::shared_ptr<TConnectionsPool> fresh(new TConnectionsPool(false));
  std::shared_ptr<TConnectionsPool> old;
  {
    std::lock_guard lock(g_pool_lock);
    old = std::exchange(PoolRef(), fresh);
  }
  if (old) old->Close();  // clears the hook
  DBDebugHook = &PoolDebugHook;
}

void TConnectionsPool::SetConnectionParams(const TMyConnectionParams& AConnectionParams) {
  std::lock_guard lock(g_pool_lock);
  Params() = AConnectionParams;
}

TMyConnectionParams TConnectionsPool::ConnectionParams() {
  std::lock_guard lock(g_pool_lock);
  return Params();
}

std::size_t TConnectionsPool::FreeCount() {
  auto pool = Current();
  std::lock_guard lock(pool->FFreeLock);
  return pool->ListFree.size();
}

std::size_t TConnectionsPool::BusyCount() {
  auto pool = Current();
  std::lock_guard lock(pool->FBusyLock);
  return pool->ListBusy.size();
}

std::unique_ptr<TConnectionsPool::TPooled> TConnectionsPool::CreateConnection(
    TCvnConnectionType cbType) {
  auto c = std::make_unique<TPooled>(cbType, Current());
  c->FCon = std::make_unique<TUniConnection>();
  TUniConnection& con = *c->FCon;
  if (cbType == ctFB) {
    TMyConnectionParams p;
    int port = 0;
    {
      // The settings are read, and "TCPIP" stored back as "TCP", under the
      // pool lock, so a concurrent SetConnectionParams is seen whole or not
      // at all.
      std::lock_guard lock(g_pool_lock);
      TMyConnectionParams& stored = Params();
      if (!stored.Port.empty()) {
        port = StrToInt(stored.Port);
        if (UpperAscii(stored.Protocol) == "TCPIP") stored.Protocol = "TCP";
      }
      p = stored;
    }
    con.ProviderName = "InterBase";
    con.Username = p.UserName;
    con.Password = p.Password;
    con.SpecificOptions["Charset"] = p.CharacterSet;
    if (UpperAscii(p.CharacterSet) == "UTF8") con.SpecificOptions["UseUnicode"] = "True";
    if (p.Port.empty()) throw EDBNotInitialization("DB is not Initialization");
    con.Port = port;
    con.SpecificOptions["Protocol"] = p.Protocol;
    con.Server = p.Server;
    con.Database = p.Database;
    con.SpecificOptions["ClientLibrary"] = p.VendorLib;
    con.AutoCommit = false;
    con.Connect();
  } else {
    db::RegisterMySqlDriver();
    con.ProviderName = "MySQL";
    con.Port = 9312;
    con.Server = "localhost";
    con.SpecificOptions["Protocol"] = "mpDefault";
    con.Connect();
  }
  c->FRdTr = std::make_unique<TUniTransaction>(c->FCon.get(), db::TTrSlot::Read);
  c->FRdTr->ReadOnly = true;
  c->FRdTr->IsolationLevel = db::TIsolationLevel::ReadCommitted;
  con.DefaultTransaction = c->FRdTr.get();
  if (cbType != ctSphinx) {
    c->FUpTr = std::make_unique<TUniTransaction>(c->FCon.get(), db::TTrSlot::Update);
    c->FUpTr->ReadOnly = false;
    c->FUpTr->IsolationLevel = db::TIsolationLevel::ReadCommitted;
  }
  return c;  // a failure above destroys the half-built connection
}

TDBConnection* TConnectionsPool::GetFreeConnection(bool needRaizeException,
                                                   TCvnConnectionType cbType) {
  auto pool = Current();
  std::unique_ptr<TPooled> c;
  {
    std::lock_guard lock(pool->FFreeLock);
    auto it = std::find_if(pool->ListFree.begin(), pool->ListFree.end(),
                           [cbType](const auto& x) { return x->CvnConnectionType() == cbType; });
    if (it != pool->ListFree.end()) {
      c = std::move(*it);
      pool->ListFree.erase(it);
    }
  }
  try {
    if (!c) c = CreateConnection(cbType);
    static_cast<void>(c->CheckOnline());
  } catch (...) {
    DestroySilently(std::move(c));
    if (needRaizeException) throw;
    return nullptr;
  }
  // A connection taken from an idle list belongs to that list's pool; a new
  // one to the pool current when it was created. Either way its own pool
  // takes it back, or, when that pool was re-created meanwhile, the loan is
  // detached from the start.
  TPooled* raw = c.get();
  raw->Lent = true;
  const std::shared_ptr<TConnectionsPool> owner = raw->Owner;
  {
    std::lock_guard lock(owner->FBusyLock);
    if (owner->FBusyClosed)
      static_cast<void>(c.release());
    else
      owner->ListBusy.push_back(std::move(c));
  }
  return raw;
}

void TConnectionsPool::ReleaseConnection(TDBConnection* Con, const std::string& Context) {
  if (Con == nullptr) return;
  auto* pc = dynamic_cast<TPooled*>(Con);
  if (pc == nullptr || !pc->Lent.exchange(false)) return;  // not lent by a pool

  try {
    TUniConnection* fcon = Con->Connection();
    if (fcon != nullptr && fcon->DataSetCount() > 0) {
      std::string fields;
      if (TUniQuery* first = fcon->DataSets(0)) {
        for (const std::string& name : first->FieldNames()) {
          if (!fields.empty()) fields += ';';
          fields += name;
        }
      }
      const EReleaseConnection e(
          "ReleaseConnection.DataSetCount: " + std::to_string(fcon->DataSetCount()) +
          ", Context: \"" + Context + "\", Fields: " + fields);
      LogException(e, Context);
    }
  } catch (...) {
    // The report is best effort; the connection still goes back.
  }

  const std::shared_ptr<TConnectionsPool> owner = pc->Owner;
  std::unique_ptr<TPooled> c;
  {
    std::lock_guard lock(owner->FBusyLock);
    auto it = std::find_if(owner->ListBusy.begin(), owner->ListBusy.end(),
                           [pc](const auto& x) { return x.get() == pc; });
    if (it != owner->ListBusy.end()) {
      c = std::move(*it);
      owner->ListBusy.erase(it);
    } else {
      c.reset(pc);  // detached by a re-creation: it owns itself
    }
  }
  try {
    c->Rollback();
  } catch (...) {
    DestroySilently(std::move(c));
    return;
  }
  {
    std::lock_guard lock(owner->FFreeLock);
    if (!owner->FFreeClosed) owner->ListFree.push_back(std::move(c));
  }
  if (c) DestroySilently(std::move(c));  // its pool is gone
}
