// The service side of the Linux backend: the started program's control
// channel and its status reports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/scm/Scm.h"
#include "platform/scm/posix/ScmStore.h"

namespace platform::scm {

using namespace detail;

namespace {

// Acknowledge keeps only this many of the newest sequence numbers in "ControlAcks"; adding a 17th
// to a list of 16 erases the first entry and its comma.
constexpr std::size_t kAcksKept = 16;

// The run-time record of this process's service, when it is ours.
bool OwnRecord(const std::string& folder, const std::string& key, TRecord* r) {
  // A missing "Pid" reads as 0, which never equals getpid(), so a record without one is never
  // taken as this process's own.
  return ReadState(folder, key, r) && static_cast<int>(GetU32(*r, "Pid")) == ::getpid();
}

// Each message on the FIFO is two 32-bit words: the control code, then a sequence number. A thread
// reads them, calls the handler, then records the number in the state record.
class TControlChannel : public TServiceStatusHandle {
 public:
  TControlChannel(std::string folder, std::string key, int fd,
                  std::function<void(std::uint32_t)> handler)
      : folder_(std::move(folder)), key_(std::move(key)), fd_(fd), handler_(std::move(handler)) {
    // thread_ is the last member, so every field Run uses is set before the thread starts.
    thread_ = std::thread([this] { Run(); });
  }

  ~TControlChannel() override {
    // The flag must be set before the wake pair is written, or Run would skip the pair and block
    // in read again.
    stopping_.store(true);
    std::uint32_t wake[2] = {0, 0};
    ssize_t n;
    do {
      // The descriptor was opened read-write, so this write to our own FIFO needs no other opener
      // and wakes the blocked read.
      n = ::write(fd_, wake, sizeof wake);
    } while (n < 0 && errno == EINTR);
    // Joined before the unlink and close, so Run never reads a descriptor that has been closed.
    thread_.join();
    // Remove the channel unless a newer instance has put its own there.
    struct stat mine {
    }, there{};
    std::string path = ControlPath(folder_, key_);
    // A newer registration unlinks the path and makes a new FIFO there; matching inode and device
    // shows that the path is still ours.
    if (::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &there) == 0 &&
        mine.st_ino == there.st_ino && mine.st_dev == there.st_dev) {
      ::unlink(path.c_str());
    }
    ::close(fd_);
  }

  const std::string& folder() const { return folder_; }
  const std::string& key() const { return key_; }

 private:
  void Run() {
    for (;;) {
      std::uint32_t msg[2];
      std::size_t got = 0;
      // A read may return only part of the eight bytes, so it loops until both words have arrived;
      // an error other than EINTR, or a zero-length read, ends the thread.
      while (got < sizeof msg) {
        ssize_t n = ::read(fd_, reinterpret_cast<char*>(msg) + got, sizeof msg - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
      }
      // The all-zero pair is the wake message; outside shutdown it is ignored, so a control code
      // of 0 with sequence 0 is never handled.
      if (msg[0] == 0 && msg[1] == 0) {
        if (stopping_.load()) return;
        continue;
      }
      try {
        handler_(msg[0]);
      } catch (...) {
        // A failing handler still counts as having handled the control.
      }
      Acknowledge(msg[1]);
    }
  }

  // The record is read again under the lock, so the fields ScSetServiceStatus wrote are kept. When
  // the lock fails, the record is not ours or the write fails, the acknowledgement is dropped.
  void Acknowledge(std::uint32_t seq) {
    TRegistryLock lock(folder_);
    TRecord r;
    if (!lock.ok() || !OwnRecord(folder_, key_, &r)) return;
    std::string acks = Get(r, "ControlAcks");
    acks = acks.empty() ? std::to_string(seq) : acks + "," + std::to_string(seq);
    std::size_t commas = 0;
    for (char c : acks) commas += c == ',';
    while (commas + 1 > kAcksKept) {
      acks.erase(0, acks.find(',') + 1);
      --commas;
    }
    r["ControlAcks"] = acks;
    WriteFileAtomic(StatePath(folder_, key_), FormatRecord(r), false);
  }

  std::string folder_, key_;
  int fd_;
  std::function<void(std::uint32_t)> handler_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

// The environment variable names the service. The record must exist and carry this pid. args[0] is
// the name, followed by Arg1 to ArgN from the record; a missing ArgK gives an empty string.
bool ScStartedAsService(std::string* name, std::vector<std::string>* args) {
  const char* env = std::getenv("OXBRIN_SCM_SERVICE");
  if (!env || !*env || !ValidServiceName(env)) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  // The manager writes this process's record under the lock right after it
  // started it; taking the lock waits for that record.
  const std::string folder = RegistryFolder();
  TRecord r;
  {
    // The lock lives only for the check, so it is released before the arguments are copied.
    TRegistryLock lock(folder);
    if (!OwnRecord(folder, KeyOf(env), &r)) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  }
  if (name) *name = env;
  if (args) {
    args->assign(1, env);
    std::uint32_t n = GetU32(r, "ArgCount");
    for (std::uint32_t i = 1; i <= n; ++i) args->push_back(Get(r, "Arg" + std::to_string(i)));
  }
  return true;
}

// Registration is allowed only when the environment names this service (compared by KeyOf, so case
// does not matter) and the record holds this pid. Any old FIFO is then replaced by a fresh one.
std::unique_ptr<TServiceStatusHandle> ScRegisterServiceCtrlHandler(
    const std::string& name, std::function<void(std::uint32_t control)> handler) {
  const char* env = std::getenv("OXBRIN_SCM_SERVICE");
  std::string folder = RegistryFolder();
  std::string key = KeyOf(name);
  TRecord r;
  bool own = false;
  if (env && KeyOf(env) == key && ValidServiceName(name)) {
    TRegistryLock lock(folder);
    own = OwnRecord(folder, key, &r);
  }
  if (!own) {
    Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return nullptr;
  }
  std::string path = ControlPath(folder, key);
  ::unlink(path.c_str());
  // Mode 0600 lets only the owner open the channel. Any failure is reported as
  // ERROR_ACCESS_DENIED, whatever errno was.
  if (::mkfifo(path.c_str(), 0600) != 0) {
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Read and write: the channel never reads end-of-file, and a writer's
  // non-blocking open succeeds exactly while this process lives.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    ::unlink(path.c_str());
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The last error is set to success explicitly, so it reads 0 after this call succeeds.
  SetLastErrorCode(ERROR_SUCCESS);
  return std::make_unique<TControlChannel>(folder, key, fd, std::move(handler));
}

bool ScSetServiceStatus(TServiceStatusHandle* handle, const SERVICE_STATUS& status) {
  auto* ch = dynamic_cast<TControlChannel*>(handle);
  if (!ch) return Fail(ERROR_INVALID_HANDLE);
  // Any state outside the range from SERVICE_STOPPED to SERVICE_PAUSED is refused before the lock
  // is taken.
  if (status.dwCurrentState < SERVICE_STOPPED || status.dwCurrentState > SERVICE_PAUSED) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  TRegistryLock lock(ch->folder());
  TRecord r;
  if (!lock.ok() || !OwnRecord(ch->folder(), ch->key(), &r)) return Fail(ERROR_INVALID_HANDLE);
  // Only the status fields are overwritten; Pid, PidStart, the arguments and ControlAcks stay as
  // they were.
  r["State"] = std::to_string(status.dwCurrentState);
  r["Controls"] = std::to_string(status.dwControlsAccepted);
  r["ExitCode"] = std::to_string(status.dwWin32ExitCode);
  r["SpecificExitCode"] = std::to_string(status.dwServiceSpecificExitCode);
  r["Checkpoint"] = std::to_string(status.dwCheckPoint);
  r["WaitHint"] = std::to_string(status.dwWaitHint);
  r["Reported"] = "1";
  // WriteFileAtomic returns an errno; any nonzero value maps to ERROR_ACCESS_DENIED.
  if (WriteFileAtomic(StatePath(ch->folder(), ch->key()), FormatRecord(r), false)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  return true;
}

}  // namespace platform::scm
