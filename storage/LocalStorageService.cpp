// TLocalStorage: the recount of stored bytes, the free-space notices and the
// service thread that runs both.
#include <filesystem>
#include <system_error>

#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/Thread.h"
#include "platform/Utf8Path.h"
#include "storage/LocalStorage.h"
#include "storage/LocalStorageState.h"
#include "storage/StoragePaths.h"

namespace fs = std::filesystem;

namespace storage {
namespace {

thread_local TServiceControl* t_control = nullptr;

const char* const kExhausted =
    "Свободное место локального хранилища файлов исчерпано. Сохранение новых файлов "
    "приостановлено.";
const char* const kLowSpace = "Свободное место локального хранилища файлов подходит к концу.";

// Lists Folder and calls Visit(folder with separator, entry) for each entry
// whose name matches Mask: for files always, for folders when not
// Recursive; when Recursive it descends into every sub-folder. Visit
// returns false to stop the listing; EnumFiles then returns false too.
bool EnumFiles(const std::string& Folder, const std::string& Mask, bool Recursive,
               const std::function<bool(const std::string&, const fs::directory_entry&)>& Visit) {
  std::string folder = Folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::error_code ec;
  for (fs::directory_iterator it(platform::PathFromUtf8(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e2;
    bool isDir = it->is_directory(e2);
    if (isDir && Recursive) {
      if (!EnumFiles(platform::Utf8FromPath(it->path()), Mask, true, Visit)) return false;
      continue;
    }
    if (!MatchesMask(platform::Utf8FromPath(it->path().filename()), Mask)) continue;
    if (!Visit(folder, *it)) return false;
  }
  return true;
}

bool StopRequested() { return t_control && t_control->Terminated.load(); }

std::int64_t EntrySize(const fs::directory_entry& e) {
  std::error_code ec;
  if (e.is_directory(ec)) return 0;
  auto size = e.file_size(ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// Sums the two-character entries of Root and everything directly inside
// the two-character folders. nullopt when the service thread was asked to
// stop on the way.
std::optional<std::int64_t> EnumStorage(const std::string& Root) {
  std::int64_t total = 0;
  bool complete =
      EnumFiles(Root, "??", false, [&](const std::string&, const fs::directory_entry& e) {
        std::error_code ec;
        if (e.is_directory(ec)) {
          std::string name = platform::Utf8FromPath(e.path().filename());
          if (name != "." && name != "..") {
            bool inner = EnumFiles(platform::Utf8FromPath(e.path()), "*", false,
                                   [&](const std::string&, const fs::directory_entry& f) {
                                     total += EntrySize(f);
                                     return !StopRequested();
                                   });
            if (!inner) return false;
          }
        } else {
          total += EntrySize(e);
        }
        return !StopRequested();
      });
  if (!complete) return std::nullopt;
  return total;
}

}  // namespace

void TServiceControl::Signal() {
  {
    std::lock_guard lock(Mu);
    Signalled = true;
  }
  Cv.notify_all();
}

bool TServiceControl::Wait(std::chrono::milliseconds Interval) {
  std::unique_lock lock(Mu);
  return Cv.wait_for(lock, Interval, [this] { return Signalled; });
}

TStorageState& State() {
  static TStorageState* state = [] {
    auto* s = new TStorageState;
    s->FFreeSpaceQuery = [](const std::string& folder) { return platform::AvailableBytes(folder); };
    return s;
  }();
  return *state;
}

TServiceControl* CurrentServiceControl() { return t_control; }

}  // namespace storage

using storage::State;

void TLocalStorage::ReloadCurrentSize() {
  std::string root = State().RootPath();
  std::optional<std::int64_t> total =
      root.empty() ? std::optional<std::int64_t>(0) : storage::EnumStorage(root);
  if (!total) return;  // the service thread is stopping: keep the running total
  State().FCurrentSize.store(*total);
}

bool TLocalStorage::NotifyUser(const std::string& Text) {
  int hour = platform::LocalNow().hour;
  if (hour < 8 || hour > 20) return false;
  TStorageNotifyEvent handler;
  {
    auto& s = State();
    std::lock_guard lock(s.Mu);
    handler = s.FOnStorageNotify;
  }
  if (!handler) return false;
  try {
    handler(Text);
    return true;
  } catch (...) {
    return false;
  }
}

void TLocalStorage::CheckFreeSpace() {
  auto& s = State();
  enum class Notice { None, Exhausted, LowSpace } notice = Notice::None;
  std::int64_t quota = s.FQuota.load();
  std::int64_t warning = s.FWarningSpace.load();
  if (quota > 0) {
    std::int64_t free = quota - s.FCurrentSize.load();
    if (free < 0)
      notice = Notice::Exhausted;
    else if (free < warning)
      notice = Notice::LowSpace;
  } else {
    storage::TFreeSpaceQuery query;
    {
      std::lock_guard lock(s.Mu);
      query = s.FFreeSpaceQuery;
    }
    std::optional<std::uint64_t> available = query ? query(s.RootPath()) : std::nullopt;
    if (!available) return;
    if (*available < static_cast<std::uint64_t>(storage::kGiB))
      notice = Notice::Exhausted;
    else if (warning > 0 && (*available >> 30) < static_cast<std::uint64_t>(warning))
      notice = Notice::LowSpace;  // available < warning GiB, without overflow
  }
  if (notice == Notice::None) return;

  platform::SystemTime now = platform::Clock().Now();
  platform::SystemTime last;
  {
    std::lock_guard lock(s.Mu);
    last = notice == Notice::Exhausted ? s.FLastExhaustedNotify : s.FLastLowSpaceNotify;
  }
  auto gap = now > last ? now - last : last - now;
  if (std::chrono::duration_cast<std::chrono::hours>(gap).count() <= 23) return;
  if (!NotifyUser(notice == Notice::Exhausted ? storage::kExhausted : storage::kLowSpace)) return;
  std::lock_guard lock(s.Mu);
  (notice == Notice::Exhausted ? s.FLastExhaustedNotify : s.FLastLowSpaceNotify) = now;
}

void TLocalStorage::StartServiceThread() {
  auto& s = State();
  if (!s.FServiceEvent) s.FServiceEvent = std::make_shared<storage::TServiceControl>();
  if (s.FServiceThread.joinable()) {
    if (s.FServiceEvent->Running.load()) return;
    s.FServiceThread.join();  // ended on its own; start a new one
  }
  std::shared_ptr<storage::TServiceControl> control = s.FServiceEvent;
  control->Running.store(true);
  s.FServiceThread = std::thread([control] {
    storage::t_control = control.get();
    platform::SetCurrentThreadLowestPriority();
    try {
      while (!control->Terminated.load()) {
        try {
          ReloadCurrentSize();
        } catch (...) {
        }
        try {
          CheckFreeSpace();
        } catch (...) {
        }
        control->Passes.fetch_add(1);
        control->Wait(std::chrono::milliseconds(State().FServiceIntervalMs.load()));
      }
    } catch (...) {
    }
    control->Running.store(false);
  });
}

void TLocalStorage::Finalize() {
  auto& s = State();
  std::shared_ptr<storage::TServiceControl> control = std::move(s.FServiceEvent);
  if (s.FServiceThread.joinable()) {
    if (control) {
      control->Terminated.store(true);
      control->Signal();
    }
    // The event lives on in the thread's own reference until it has gone;
    // called from the thread itself (a notice handler), it cannot wait for
    // itself.
    if (storage::t_control && storage::t_control == control.get())
      s.FServiceThread.detach();
    else
      s.FServiceThread.join();
  }
}
