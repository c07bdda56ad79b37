#include "log/LogUnit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/EventLog.h"
#include "platform/FileCompression.h"
#include "platform/FileStream.h"
#include "platform/ProgramFolder.h"
#include "platform/Utf16.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr std::size_t kQueueCapacity = 64;
constexpr int kActionsPerPass = 10;
constexpr std::uintmax_t kCompressAbove = 1048576;
constexpr auto kDeleteAfter = std::chrono::hours(24 * 30);
constexpr auto kCompressAfter = std::chrono::hours(24);
const std::string kOwnChannel = "TLog";

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool EndsWithTxt(const std::string& name) {
  return name.size() >= 4 && Upper(name.substr(name.size() - 4)) == ".TXT";
}

// The local calendar date of t.
struct Date {
  int year = 0, month = 0, day = 0;
  bool operator==(const Date&) const = default;
};

Date DateOf(const platform::LocalTime& lt) { return Date{lt.year, lt.month, lt.day}; }

// Formats local times as "dd.mm.yyyy hh:nn:ss:zzz", converting each second
// only once: consecutive lines mostly share it.
class TStampFormatter {
 public:
  // Appends the stamp of t to out and returns its local time.
  platform::LocalTime Append(platform::SystemTime t, std::string& out) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    long long sec = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    int msec = static_cast<int>(ms - sec * 1000);
    if (!valid_ || sec != sec_) {
      lt_ = platform::ToLocal(system_clock::time_point(seconds(sec)));
      std::snprintf(prefix_, sizeof prefix_, "%02d.%02d.%04d %02d:%02d:%02d:", lt_.day, lt_.month,
                    lt_.year, lt_.hour, lt_.minute, lt_.second);
      sec_ = sec;
      valid_ = true;
    }
    out.append(prefix_, 20);
    out.push_back(static_cast<char>('0' + msec / 100));
    out.push_back(static_cast<char>('0' + msec / 10 % 10));
    out.push_back(static_cast<char>('0' + msec % 10));
    platform::LocalTime r = lt_;
    r.msec = msec;
    return r;
  }

 private:
  bool valid_ = false;
  long long sec_ = 0;
  platform::LocalTime lt_;
  char prefix_[32] = {};
};

// The local date of the installed clock's now, converted only when the day
// changes: the writer asks for it at every line.
class TDayCache {
 public:
  Date Today() {
    auto now = platform::Clock().Now();
    if (!valid_ || now < start_ || now >= end_) {
      platform::LocalTime lt = platform::ToLocal(now);
      date_ = DateOf(lt);
      start_ = platform::FromLocal({lt.year, lt.month, lt.day, 0, 0, 0, 0});
      end_ = platform::FromLocal({lt.year, lt.month, lt.day + 1, 0, 0, 0, 0});
      valid_ = now >= start_ && now < end_;
    }
    return date_;
  }

 private:
  bool valid_ = false;
  Date date_;
  platform::SystemTime start_, end_;
};

const char kLineEnd16[] = {'\r', 0, '\n', 0};

// One open daily file of a channel.
struct TLogFile {
  platform::TFileStream stream;
  Date LastDT;
  // The file ends inside a line (a write failed half-way, or a writer was
  // killed), or even inside a UTF-16 code unit: the next write first ends
  // that line, so the next line starts on a line of its own.
  bool torn = false;
  bool odd = false;

  // Reads how an existing file ends; a file another writer created but
  // has not marked yet gets its mark.
  void CheckEnd() {
    const std::uint64_t size = stream.Size();
    if (size == 0) {
      stream.Write("\xFF\xFE", 2);
      return;
    }
    odd = size % 2 != 0;
    torn = odd || (size > 2 && stream.Tail(4) != std::string(kLineEnd16, 4));
  }

  // Writes whole lines (UTF-16LE, each ending in CR LF); raises on failure.
  void WriteLines(const std::string& utf16) {
    std::string mended;
    const std::string* bytes = &utf16;
    if (torn || odd) {
      mended.reserve(utf16.size() + 5);
      if (odd) mended.push_back('\0');
      mended.append(kLineEnd16, 4);
      mended += utf16;
      bytes = &mended;
    }
    const std::uint64_t before = stream.Written();
    try {
      stream.Write(*bytes);
    } catch (...) {
      NoteFailure(stream.Written() - before);
      throw;
    }
    torn = odd = false;
  }

  // A write that put `written` bytes into the file before it failed.
  void NoteFailure(std::uint64_t written) {
    if (written == 0) return;
    odd = (odd ? 1 : 0) + written % 2 == 1;
    torn = true;
  }
};

std::mutex g_instance_mu;
std::shared_ptr<TLog> g_instance;

}  // namespace

class TLog::Impl {
 public:
  explicit Impl(TLog& owner) : owner_(owner) {}

  // ---- queue -------------------------------------------------------------
  // First in, first out, at most kQueueCapacity items. Push waits for room at
  // most push_timeout_; the writer takes everything queued at once.

  bool Push(TLogItem&& item) {
    std::unique_lock lock(q_mu_);
    if (shutdown_) return true;  // handed over after shutdown: ignored
    if (queue_.size() >= kQueueCapacity) {
      // The writer's own lines must not wait for the writer.
      if (std::this_thread::get_id() == writer_id_) return false;
      ++push_waiters_;
      bool room = not_full_.wait_for(lock, push_timeout_,
                                     [&] { return shutdown_ || queue_.size() < kQueueCapacity; });
      --push_waiters_;
      if (!room) return false;
      if (shutdown_) return true;
    }
    queue_.push_back(std::move(item));
    if (writer_waiting_) {
      lock.unlock();
      not_empty_.notify_one();
    }
    return true;
  }

  enum class PopResult { Items, Timeout, Shutdown };

  // Moves every queued item into out, waiting at most pop_timeout_.
  PopResult PopAll(std::vector<TLogItem>& out) {
    std::unique_lock lock(q_mu_);
    if (queue_.empty() && !shutdown_) {
      writer_waiting_ = true;
      not_empty_.wait_for(lock, pop_timeout_, [&] { return shutdown_ || !queue_.empty(); });
      writer_waiting_ = false;
    }
    if (shutdown_) return PopResult::Shutdown;  // queued items are not written
    if (queue_.empty()) return PopResult::Timeout;
    std::move(queue_.begin(), queue_.end(), std::back_inserter(out));
    queue_.clear();
    bool wake = push_waiters_ > 0;
    lock.unlock();
    if (wake) not_full_.notify_all();
    return PopResult::Items;
  }

  void ShutdownQueue() {
    {
      std::lock_guard lock(q_mu_);
      shutdown_ = true;
      shutdown_flag_.store(true, std::memory_order_release);
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  bool IsShutdown() const { return shutdown_flag_.load(std::memory_order_acquire); }

  // ---- writer ------------------------------------------------------------

  void StartThread() {
    std::lock_guard lock(thread_mu_);
    if (writer_.joinable() || stopping_) return;  // started already, or ending
    writer_ = std::thread([this] { WriterLoop(); });
    writer_id_ = writer_.get_id();
  }

  void StopThread() {
    std::thread t;
    {
      std::lock_guard lock(thread_mu_);
      stopping_ = true;
      t = std::move(writer_);
    }
    ShutdownQueue();
    if (t.joinable()) t.join();
    CloseLogFiles();
  }

  void WriterLoop() {
    std::vector<TLogItem> batch;
    batch.reserve(kQueueCapacity);
    for (;;) {
      batch.clear();
      switch (PopAll(batch)) {
        case PopResult::Shutdown:
          return;
        case PopResult::Timeout:
          CloseLogFiles();
          MaintainOldLogs();
          maintenance_passes_.fetch_add(1, std::memory_order_relaxed);
          continue;
        case PopResult::Items:
          WriteItems(batch);
          break;
      }
    }
  }

  // Writes a batch: each item goes to its channel's file of the day it is
  // written; a run of items for the same file is written in one call.
  void WriteItems(std::vector<TLogItem>& items) {
    TLogFile* file = nullptr;
    std::string key;
    std::size_t lines = 0;
    auto flush = [&] {
      if (!file || lines == 0) return;
      try {
        file->WriteLines(platform::Utf8ToUtf16Le(pending_));
        lines_written_.fetch_add(lines, std::memory_order_relaxed);
      } catch (const std::exception& e) {
        ReportFailure(e, lines);
      }
      pending_.clear();
      lines = 0;
    };
    for (TLogItem& item : items) {
      Date today = day_.Today();
      if (!file || !SameKey(item.LogName, key) || !(file->LastDT == today)) {
        flush();
        file = nullptr;
        key = Upper(item.LogName);
        try {
          file = GetLogFile(item.LogName, key, today);
        } catch (const std::exception& e) {
          ReportFailure(e, 1);
          continue;
        }
      }
      stamp_.Append(item.dt, pending_);
      pending_.push_back(' ');
      pending_ += item.Text;
      pending_ += "\r\n";
      ++lines;
    }
    flush();
  }

  static bool SameKey(const std::string& name, const std::string& key) {
    return name.size() == key.size() &&
           std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a) == b;
           });
  }

  // The writer's file of today for a channel (key: its upper-cased name).
  TLogFile* GetLogFile(const std::string& log_name, const std::string& key, const Date& today) {
    auto it = files_.find(key);
    if (it != files_.end()) {
      if (it->second->LastDT == today) return it->second.get();
      files_.erase(it);  // a new day: close yesterday's file
    }
    auto file = OpenLogFile(log_name, today);
    TLogFile* raw = file.get();
    files_[key] = std::move(file);
    return raw;
  }

  std::unique_ptr<TLogFile> OpenLogFile(const std::string& log_name, const Date& today) {
    const std::string& dir = owner_.log_dir_;
    std::error_code ec;
    if (!fs::is_directory(platform::PathFromUtf8(dir), ec)) platform::ForceDirectories(dir);
    std::string path = dir + log_name + std::to_string(today.year) + "_" +
                       std::to_string(today.month) + "_" + std::to_string(today.day) + ".txt";
    // Created exclusively, else appended to: a line another process wrote
    // into a file it has just made is never emptied.
    bool created = false;
    auto file = std::make_unique<TLogFile>(
        TLogFile{platform::TFileStream::OpenOrCreate(path, created), today});
    if (created) {
      file->stream.Write("\xFF\xFE", 2);
    } else {
      file->CheckEnd();
    }
    return file;
  }

  // A failed write: the lines are dropped; unless the disk is full, one
  // report goes to the engine's own channel.
  void ReportFailure(const std::exception& e, std::size_t lines) {
    lines_dropped_.fetch_add(lines, std::memory_order_relaxed);
    if (auto* os = dynamic_cast<const platform::EOSError*>(&e); os && os->DiskFull()) return;
    try {
      TLogFile* file = GetLogFile(kOwnChannel, Upper(kOwnChannel), day_.Today());
      std::string line;
      stamp_.Append(platform::Clock().Now(), line);
      line += ": TLog raised exception with message: ";
      line += e.what();
      line += "\r\n";
      file->WriteLines(platform::Utf8ToUtf16Le(line));
    } catch (...) {
      // the report itself could not be written: nothing more to do
    }
  }

  void CloseLogFiles() { files_.clear(); }

  // One pass over the log folder: delete files older than 30 days, compress
  // files older than a day and above 1 MiB; at most kActionsPerPass actions.
  void MaintainOldLogs() {
    if (!delete_old_.load()) return;
    auto now = platform::Clock().Now();
    auto delete_before = now - kDeleteAfter;
    auto compress_before = now - kCompressAfter;
    int actions = kActionsPerPass;
    std::error_code ec;
    fs::directory_iterator it(platform::PathFromUtf8(owner_.log_dir_), ec), end;
    for (; !ec && it != end && actions > 0; it.increment(ec)) {
      std::string name = platform::Utf8FromPath(it->path().filename());
      if (!EndsWithTxt(name)) continue;
      std::error_code fec;
      if (fs::is_directory(it->path(), fec)) continue;
      auto ftime = fs::last_write_time(it->path(), fec);  // follows links
      if (fec) continue;
      auto t = std::chrono::file_clock::to_sys(ftime);
      if (t < delete_before) {
        fs::remove(it->path(), fec);  // the result is not examined
        owner_.WriteLog("Deleted old log file: " + name, kOwnChannel);
        --actions;
      } else if (t < compress_before && fs::file_size(it->path(), fec) > kCompressAbove && !fec &&
                 compress_.load()(platform::Utf8FromPath(it->path()), true)) {
        owner_.WriteLog("Compress old log file: " + name, kOwnChannel);
        --actions;
      }
    }
  }

  // ---- event log ---------------------------------------------------------

  void WriteEventLog(const std::string& text, const std::string& source) {
    std::call_once(event_once_, [&] { event_source_.emplace(source); });
    event_source_->Report(text, 1, 0, 0);
  }

  TLog& owner_;

  std::mutex q_mu_;
  std::condition_variable not_empty_, not_full_;
  std::deque<TLogItem> queue_;
  bool shutdown_ = false;
  std::atomic<bool> shutdown_flag_{false};  // shutdown_, readable without the lock
  bool writer_waiting_ = false;
  int push_waiters_ = 0;
  milliseconds push_timeout_{15000};
  milliseconds pop_timeout_{5000};

  std::mutex thread_mu_;
  std::thread writer_;
  bool stopping_ = false;
  std::atomic<std::thread::id> writer_id_{};

  // Owned by the writer thread (and by the destructor after it has ended).
  std::unordered_map<std::string, std::unique_ptr<TLogFile>> files_;
  TStampFormatter stamp_;
  TDayCache day_;
  std::string pending_;

  std::atomic<bool> delete_old_{true};
  std::atomic<CompressFn> compress_{&platform::SetFileCompression};

  std::once_flag event_once_;
  std::optional<platform::TEventSource> event_source_;

  std::atomic<std::uint64_t> lines_written_{0}, lines_dropped_{0}, maintenance_passes_{0};
};

// ---- process-wide engine ---------------------------------------------------

void TLog::StartLog() {
  std::lock_guard lock(g_instance_mu);
  if (!g_instance) g_instance = std::make_shared<TLog>();
}

void TLog::Shutdown() {
  std::shared_ptr<TLog> log;
  {
    std::lock_guard lock(g_instance_mu);
    log = std::move(g_instance);
    g_instance.reset();
  }
  // Destroyed here, or by the last caller still handing it a line.
}

std::shared_ptr<TLog> TLog::Instance() {
  std::lock_guard lock(g_instance_mu);
  return g_instance;
}

std::string TLog::GetLastLogFile(const std::string& prefix) {
  std::shared_ptr<TLog> log = Instance();
  if (!log) return {};
  std::string best;
  std::optional<fs::file_time_type> best_time;
  std::string want = Upper(prefix);
  std::error_code ec;
  fs::directory_iterator it(platform::PathFromUtf8(log->log_dir_), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = platform::Utf8FromPath(it->path().filename());
    if (name.size() < want.size() + 4 || Upper(name.substr(0, want.size())) != want ||
        !EndsWithTxt(name)) {
      continue;
    }
    std::error_code fec;
    auto t = fs::last_write_time(it->path(), fec);
    if (fec) continue;
    if (!best_time || t > *best_time) {
      best_time = t;
      best = platform::Utf8FromPath(it->path());
    }
  }
  return best;
}

// ---- instance ----------------------------------------------------------------

TLog::TLog(std::string log_dir, std::string default_name)
    : impl_(std::make_unique<Impl>(*this)),
      log_dir_(std::move(log_dir)),
      default_name_(std::move(default_name)) {
  if (log_dir_.empty()) log_dir_ = platform::JoinPath(platform::ProgramFolder(), "Logs");
  if (log_dir_.back() != '/') log_dir_ += '/';
  if (default_name_.empty()) default_name_ = platform::ExecutableBaseName();
}

TLog::~TLog() { Close(); }

void TLog::WaitForQueue(std::chrono::milliseconds limit) {
  const std::shared_ptr<TLog> log = Instance();
  if (!log) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (log->QueueLength() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TLog::Close() { impl_->StopThread(); }

bool TLog::Closing() const { return impl_->IsShutdown(); }

void TLog::WriteLog(const std::string& text, const std::string& log_name) {
  if (text.empty() || impl_->IsShutdown()) return;
  impl_->StartThread();
  TLogItem item{platform::Clock().Now(), text, log_name.empty() ? default_name_ : log_name};
  if (!impl_->Push(std::move(item))) {
    impl_->lines_dropped_.fetch_add(1, std::memory_order_relaxed);
    impl_->WriteEventLog("WriteLog TIMEOUT: " + text, log_name);
  }
}

void TLog::FatalLog(const std::string& text, const std::string& log_name) {
  auto stamp = platform::Clock().Now();
  thread_local std::minstd_rand rng{std::random_device{}()};
  int attempts = 10;
  for (;;) {
    std::unique_ptr<TLogFile> file;
    try {
      file = impl_->OpenLogFile(log_name, DateOf(platform::LocalNow()));
    } catch (const std::exception&) {
      if (--attempts == 0) throw;
      platform::Clock().SleepFor(milliseconds(std::uniform_int_distribution<int>(0, 49)(rng)));
      continue;
    }
    std::string line;
    TStampFormatter().Append(stamp, line);
    line += ' ';
    line += text;
    line += "\r\n";
    file->WriteLines(platform::Utf8ToUtf16Le(line));
    return;  // the file closes with its object, also on failure
  }
}

bool TLog::DeleteOldLogs() const { return impl_->delete_old_.load(); }
void TLog::SetDeleteOldLogs(bool v) { impl_->delete_old_.store(v); }

void TLog::SetTimeouts(milliseconds push, milliseconds pop) {
  std::lock_guard lock(impl_->q_mu_);
  impl_->push_timeout_ = push;
  impl_->pop_timeout_ = pop;
}

void TLog::SetCompressFunction(CompressFn fn) {
  impl_->compress_.store(fn ? fn : &platform::SetFileCompression);
}

std::uint64_t TLog::LinesWritten() const { return impl_->lines_written_.load(); }
std::uint64_t TLog::LinesDropped() const { return impl_->lines_dropped_.load(); }
std::size_t TLog::QueueLength() const {
  std::lock_guard lock(impl_->q_mu_);
  return impl_->queue_.size();
}
std::uint64_t TLog::MaintenancePasses() const { return impl_->maintenance_passes_.load(); }
