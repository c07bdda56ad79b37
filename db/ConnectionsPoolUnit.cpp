#include "db/ConnectionsPoolUnit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <unordered_set>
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
TPoolTimeouts& TimeoutsRef() {
  static auto* timeouts = new TPoolTimeouts();
  return *timeouts;
}

// Every connection lent out and not yet given back, whichever pool lent it.
// A give-back looks its pointer up here before reading anything through it,
// so a connection destroyed by an earlier give-back is never touched.
std::mutex g_lent_lock;
std::unordered_set<const TDBConnection*>& Lent() {
  static auto* lent = new std::unordered_set<const TDBConnection*>();
  return *lent;
}

}  // namespace

// The tidy-up of idle connections: one thread, started with the first
// connection that is given back while IdleTidy is positive, sleeping until
// the earliest idle connection's time has come.
class TIdleTidyThread {
 public:
  static TIdleTidyThread& Instance() {
    static auto* t = new TIdleTidyThread();  // lives until the process ends
    return *t;
  }
  // A connection given back now is due at due.
  void Due(std::chrono::steady_clock::time_point due) {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    if (!started_) {
      started_ = true;
      thread_ = std::thread([this] { Run(); });
      std::atexit([] { Instance().Stop(); });
    }
    if (due < wake_at_) {
      wake_at_ = due;
      cv_.notify_one();
    }
  }

 private:
  // At the process's end: the thread ends before the libraries go away.
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Run() {
    std::unique_lock lock(mu_);
    while (!stopped_) {
      if (wake_at_ == std::chrono::steady_clock::time_point::max())
        cv_.wait(lock);
      else
        cv_.wait_until(lock, wake_at_);
      const auto now = std::chrono::steady_clock::now();
      if (stopped_ || now < wake_at_) continue;
      wake_at_ = std::chrono::steady_clock::time_point::max();
      lock.unlock();
      std::chrono::steady_clock::time_point next = wake_at_;
      try {
        std::shared_ptr<TConnectionsPool> pool;
        {
          std::lock_guard pool_lock(g_pool_lock);
          pool = PoolRef();
        }
        if (pool) next = pool->TidyIdle(now);
      } catch (...) {
        // Out of memory: the next give-back wakes the thread again.
      }
      lock.lock();
      wake_at_ = std::min(wake_at_, next);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::chrono::steady_clock::time_point wake_at_ = std::chrono::steady_clock::time_point::max();
  bool started_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

// A connection of the pool: knows the pool object that created it, so it can
// be taken back into that pool's lists, and whether it is lent out.
class TConnectionsPool::TPooled : public TDBConnection {
 public:
  TPooled(TCvnConnectionType cbType, std::shared_ptr<TConnectionsPool> owner)
      : TDBConnection(cbType), Owner(std::move(owner)) {}
  const std::shared_ptr<TConnectionsPool> Owner;
  // While idle (guarded by the owner's FFreeLock): when it was given back,
  // its place in the idle order, and whether it has been tidied since.
  std::chrono::steady_clock::time_point ReleasedAt;
  std::uint64_t ReleaseNo = 0;
  bool Tidied = true;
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

void TConnectionsPool::SetTimeouts(const TPoolTimeouts& timeouts) {
  std::lock_guard lock(g_pool_lock);
  TimeoutsRef() = timeouts;
}

TPoolTimeouts TConnectionsPool::Timeouts() {
  std::lock_guard lock(g_pool_lock);
  return TimeoutsRef();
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
    TPoolTimeouts timeouts;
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
      timeouts = TimeoutsRef();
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
    con.ConnectTimeout = timeouts.Connect;
    con.CallTimeout = timeouts.Test;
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
  raw->Tidied = false;  // about to be used
  {
    std::lock_guard lock(g_lent_lock);
    Lent().insert(raw);  // may throw: c still owns the connection
  }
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
  {
    std::lock_guard lock(g_lent_lock);
    if (Lent().erase(Con) == 0) return;  // not lent out (any more): not read at all
  }
  auto* pc = static_cast<TPooled*>(Con);  // only pools lend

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
  const std::chrono::milliseconds tidy = Timeouts().IdleTidy;
  if (tidy.count() <= 0 && c->FCon) {
    c->FCon->ReleaseIdleResources();
    c->Tidied = true;
  }
  const auto now = std::chrono::steady_clock::now();
  bool queued = false;
  {
    std::lock_guard lock(owner->FFreeLock);
    if (!owner->FFreeClosed) {
      c->ReleasedAt = now;
      c->ReleaseNo = ++owner->FReleaseCount;
      owner->ListFree.push_back(std::move(c));
      queued = true;
    }
  }
  if (c) DestroySilently(std::move(c));  // its pool is gone
  if (queued && tidy.count() > 0) TIdleTidyThread::Instance().Due(now + tidy);
}

std::chrono::steady_clock::time_point TConnectionsPool::TidyIdle(
    std::chrono::steady_clock::time_point now) {
  const std::chrono::milliseconds tidy = Timeouts().IdleTidy;
  auto next = std::chrono::steady_clock::time_point::max();
  std::list<std::unique_ptr<TPooled>> due;
  {
    std::lock_guard lock(FFreeLock);
    for (auto it = ListFree.begin(); it != ListFree.end();) {
      TPooled& c = **it;
      if (c.Tidied) {
        ++it;
      } else if (c.ReleasedAt + tidy <= now) {
        due.push_back(std::move(*it));
        it = ListFree.erase(it);
      } else {
        next = std::min(next, c.ReleasedAt + tidy);
        ++it;
      }
    }
  }
  // Out of the list while the server is talked to, so no lock is held; a
  // loan meanwhile opens a new connection or takes another idle one.
  for (auto& c : due) {
    if (c->FCon) c->FCon->ReleaseIdleResources();
    c->Tidied = true;
  }
  {
    std::lock_guard lock(FFreeLock);
    if (!FFreeClosed) {
      for (auto& c : due) {
        auto at = std::find_if(ListFree.begin(), ListFree.end(),
                               [&](const auto& x) { return x->ReleaseNo > c->ReleaseNo; });
        ListFree.insert(at, std::move(c));
      }
      due.clear();
    }
  }
  while (!due.empty()) {  // the pool was closed meanwhile
    std::unique_ptr<TDBConnection> c(due.front().release());
    due.pop_front();
    DestroySilently(std::move(c));
  }
  return next;
}
