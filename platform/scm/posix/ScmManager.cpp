// The manager side of the Linux backend: handles, status, controls, start,
// enumeration, configuration, create and delete.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "platform/scm/Process.h"
#include "platform/scm/Scm.h"
#include "platform/scm/posix/ScmStore.h"
#include "platform/scm/posix/Spawn.h"

namespace platform::scm {

using namespace detail;

namespace {

// These share the bit values of the generic rights in Windows access masks; Granted treats
// GENERIC_ALL as granting every right, and each check here also accepts one matching generic bit.
constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
constexpr std::uint32_t GENERIC_EXECUTE = 0x20000000u;
constexpr std::uint32_t GENERIC_ALL = 0x10000000u;
constexpr std::uint32_t kStandardWrite = 0x00010000u | 0x00040000u | 0x00080000u;
// Any of these bits in a manager open makes ScOpenSCManager create the registry folder and require
// that it be writable, so a read-only open neither creates nor needs write access to it.
constexpr std::uint32_t kManagerWrite = SC_MANAGER_CREATE_SERVICE | SC_MANAGER_LOCK |
                                        SC_MANAGER_MODIFY_BOOT_CONFIG | kStandardWrite |
                                        GENERIC_WRITE | GENERIC_ALL;
// ScOpenService refuses a handle that asks for any of these bits when the registry folder is not
// writable, so write failures surface at open time rather than on a later call.
constexpr std::uint32_t kServiceWrite = SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_STOP |
                                        SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL |
                                        kStandardWrite | GENERIC_WRITE | GENERIC_ALL;
// Wait hint, in milliseconds, placed in the start-pending record that ScStartService writes before
// the service has reported anything itself.
constexpr std::uint32_t kInitialWaitHint = 2000;

// Shared by WaitForRecord for both start and control waits; it is atomic so ScSetConnectTimeout
// may change it while another thread waits, though a running wait keeps the deadline it computed
// on entry.
std::atomic<long long> g_connect_timeout_ms{30000};
// Caps both the room used by one enumeration answer and the bytes_needed it reports, whatever
// buffer size the caller passes; 256 * 1024 is 262144 bytes.
std::atomic<std::uint32_t> g_enum_limit{256 * 1024};

// A right made of several bits passes only if all of them are held; GENERIC_ALL short-circuits to
// true.
bool Granted(const TScHandle* h, std::uint32_t right) {
  if (h->access & GENERIC_ALL) return true;
  return (h->access & right) == right;
}

bool ServiceHandle(TScHandle* h) { return h && !h->is_manager; }
bool ManagerHandle(TScHandle* h) { return h && h->is_manager; }

bool Writable(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

// Counts UTF-16 code units from UTF-8 by skipping continuation bytes (10xxxxxx) and giving a
// four-byte lead (0xF0 and up) two units for its surrogate pair; for example "é" (C3 A9) gives 1
// and a four-byte character gives 2.
std::uint32_t Utf16Units(const std::string& s) {
  std::uint32_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

// Size one enumeration entry would take as a fixed 36-byte part plus both names as terminated
// UTF-16; for name "ab" and display "A B" that is 36 + 2*3 + 2*4 = 50.
std::uint32_t EntryBytes(const std::string& name, const std::string& display) {
  return 36 + 2 * (Utf16Units(name) + 1) + 2 * (Utf16Units(display) + 1);
}

// Turns the errno from spawning the binary into the manager error that ScStartService both records
// as the exit code and returns.
std::uint32_t MapExecError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    default:
      return ERROR_PROCESS_ABORTED;
  }
}

// Control sequence numbers come from one generator shared under a mutex; 0 is drawn again, so a
// returned value is never 0.
std::uint32_t NextSequence() {
  static std::mutex mu;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  std::uint32_t v;
  do {
    v = gen();
  } while (v == 0);
  return v;
}

// Compares the Pid stored in a run-time record with the process being waited on; a missing Pid
// reads as 0.
bool SamePid(const TRecord& r, int pid) { return static_cast<int>(GetU32(r, "Pid")) == pid; }

// A start time of 0 means it could not be read, which counts as dead; otherwise matching the
// recorded start time keeps a reused pid from passing for the same process.
bool Alive(int pid, std::uint64_t start) { return start != 0 && ProcessStartTime(pid) == start; }

// ControlAcks is a comma-separated list; wrapping it and the number in commas makes whole-number
// matches only, so "5,123" becomes ",5,123," and finds ",123," but seq 12 does not match.
bool HasAck(const TRecord& r, std::uint32_t seq) {
  std::string acks = "," + Get(r, "ControlAcks") + ",";
  return acks.find("," + std::to_string(seq) + ",") != std::string::npos;
}

// Writes a stopped run-time record (the process is gone or never started).
void WriteStopped(const std::string& folder, const std::string& key, std::uint32_t exit_code) {
  TRecord r;
  r["State"] = std::to_string(SERVICE_STOPPED);
  r["ExitCode"] = std::to_string(exit_code);
  WriteFileAtomic(StatePath(folder, key), FormatRecord(r), false);
}

// Unlink results are ignored, so files that are already gone do not stop the others from being
// removed.
void RemoveServiceFiles(const std::string& folder, const std::string& key) {
  ::unlink(ConfigPath(folder, key).c_str());
  ::unlink(StatePath(folder, key).c_str());
  ::unlink(ControlPath(folder, key).c_str());
}

// True when a service marked for deletion has stopped and is removed now.
bool FinishPendingDelete(const std::string& folder, const std::string& key) {
  // Without a writable folder the files cannot be removed, so it answers false and the caller
  // treats the service as still present.
  if (!Writable(folder)) return false;
  TRegistryLock lock(folder);
  if (!lock.ok()) return false;
  TRecord cfg, st;
  // The configuration vanished after the caller read it, so the service is already gone and true
  // is returned.
  if (!ReadRecordFile(ConfigPath(folder, key), &cfg)) return true;
  if (Get(cfg, "DeletePending") != "1") return false;
  bool have = ReadState(folder, key, &st);
  if (EffectiveStatus(have ? &st : nullptr).dwCurrentState != SERVICE_STOPPED) return false;
  RemoveServiceFiles(folder, key);
  return true;
}

// One service as found on disk: its display name, its file key, and its effective status with the
// type taken from the configuration.
struct TListed {
  std::string name, display, key;
  SERVICE_STATUS status;
};

// Lists every service whose configuration file can be read, sorted by key so that enumeration
// indices stay stable between resumed calls.
std::vector<TListed> ListServices(const std::string& folder) {
  std::vector<TListed> list;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return list;
  while (dirent* e = ::readdir(d)) {
    std::string file = e->d_name;
    // Accepts only names of at least five characters ending in ".svc" and not starting with a dot,
    // which skips the lock file and the temporary files of WriteFileAtomic.
    if (file.size() < 5 || file[0] == '.' || file.compare(file.size() - 4, 4, ".svc") != 0) {
      continue;
    }
    std::string key = file.substr(0, file.size() - 4);
    TRecord cfg, st;
    if (!ReadRecordFile(ConfigPath(folder, key), &cfg)) continue;
    bool have = ReadState(folder, key, &st);
    TListed item{Get(cfg, "Name", key), Get(cfg, "DisplayName"), key,
                 EffectiveStatus(have ? &st : nullptr)};
    item.status.dwServiceType = GetU32(cfg, "Type", SERVICE_WIN32_OWN_PROCESS);
    // A service marked for deletion that has already stopped is treated as gone even before
    // FinishPendingDelete removes its files.
    if (Get(cfg, "DeletePending") == "1" && item.status.dwCurrentState == SERVICE_STOPPED) {
      continue;
    }
    list.push_back(std::move(item));
  }
  ::closedir(d);
  std::sort(list.begin(), list.end(),
            [](const TListed& a, const TListed& b) { return a.key < b.key; });
  return list;
}

// Waits until pred() on the run-time record holds, the process dies, or the
// connect time-out passes. Returns 0, ERROR_PROCESS_ABORTED or the time-out.
template <class Pred>
std::uint32_t WaitForRecord(const std::string& folder, const std::string& key, int pid,
                            std::uint64_t start, Pred pred) {
  // The deadline is fixed on entry, so a later ScSetConnectTimeout call does not affect a wait
  // already in progress.
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_connect_timeout_ms.load());
  for (;;) {
    TRecord r;
    if (ReadState(folder, key, &r)) {
      // A record naming another pid means a different run has replaced the one being waited on.
      if (!SamePid(r, pid)) return ERROR_PROCESS_ABORTED;
      if (pred(r)) return 0;
    }
    if (!Alive(pid, start)) {
      // One more look: it may have reported just before it ended.
      if (ReadState(folder, key, &r) && SamePid(r, pid) && pred(r)) return 0;
      return ERROR_PROCESS_ABORTED;
    }
    if (std::chrono::steady_clock::now() >= deadline) return ERROR_SERVICE_REQUEST_TIMEOUT;
    // Polls every millisecond, since a change to the record gives no notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The configuration record of a service whose handle may read it; false
// with the manager's error otherwise.
bool ReadConfigOf(const TScHandle* service, TRecord* cfg) {
  // Either the specific query right or GENERIC_READ is enough.
  if (!Granted(service, SERVICE_QUERY_CONFIG) && !Granted(service, GENERIC_READ)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (!ReadRecordFile(ConfigPath(service->folder, service->key), cfg)) {
    return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  }
  return true;
}

}  // namespace

void TScHandleCloser::operator()(TScHandle* h) const { delete h; }

std::string ScDatabaseFolder() { return RegistryFolder(); }

// Applies to waits that begin after the call; a negative count makes the deadline already past.
void ScSetConnectTimeout(std::chrono::milliseconds timeout) {
  g_connect_timeout_ms.store(timeout.count());
}

// Also caps the bytes_needed that ScEnumServicesStatus reports for the remaining entries.
void ScSetEnumAnswerLimit(std::uint32_t bytes) { g_enum_limit.store(bytes); }

std::uint32_t ScGetLastError() { return LastErrorCode(); }

// Codes with no text here give a generic message; 1234 becomes "Error 1234.".
std::string ScErrorMessage(std::uint32_t code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
      return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_INVALID_HANDLE:
      return "The handle is invalid.";
    case ERROR_INVALID_PARAMETER:
      return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
      return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_BAD_EXE_FORMAT:
      return "The program is not a valid executable.";
    case ERROR_MORE_DATA:
      return "More data is available.";
    case ERROR_INVALID_SERVICE_CONTROL:
      return "The requested control is not valid for this service.";
    case ERROR_SERVICE_REQUEST_TIMEOUT:
      return "The service did not respond to the start or control request in a timely fashion.";
    case ERROR_SERVICE_ALREADY_RUNNING:
      return "An instance of the service is already running.";
    case ERROR_SERVICE_DISABLED:
      return "The service cannot be started because it is disabled.";
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return "The specified service does not exist as an installed service.";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
      return "The service cannot accept control messages at this time.";
    case ERROR_SERVICE_NOT_ACTIVE:
      return "The service has not been started.";
    case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT:
      return "The service process could not connect to the service controller.";
    case ERROR_DATABASE_DOES_NOT_EXIST:
      return "The database specified does not exist.";
    case ERROR_PROCESS_ABORTED:
      return "The process terminated unexpectedly.";
    case ERROR_SERVICE_MARKED_FOR_DELETE:
      return "The specified service has been marked for deletion.";
    case ERROR_SERVICE_EXISTS:
      return "The specified service already exists.";
    case ERROR_DUPLICATE_SERVICE_NAME:
      return "The name is already in use as either a service name or a service display name.";
    case RPC_S_SERVER_UNAVAILABLE:
      return "The RPC server is unavailable.";
    default:
      return "Error " + std::to_string(code) + ".";
  }
}

ScHandle ScOpenSCManager(const std::string& machine, const std::string& database,
                         std::uint32_t access) {
  // Only the local machine is served; any machine name fails as if the remote server could not be
  // reached.
  if (!machine.empty()) {
    Fail(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  // An empty database name selects the single database; any other name must give the key
  // "servicesactive" under KeyOf.
  if (!database.empty() && KeyOf(database) != "servicesactive") {
    Fail(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  std::string folder = RegistryFolder();
  if (access & kManagerWrite) {
    if (!EnsureFolder(folder) || !Writable(folder)) {
      Fail(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  // A manager handle keeps the folder and the requested rights; the service fields stay empty.
  ScHandle h(new TScHandle);
  h->is_manager = true;
  h->access = access;
  h->folder = folder;
  SetLastErrorCode(ERROR_SUCCESS);
  return h;
}

ScHandle ScOpenService(TScHandle* manager, const std::string& name, std::uint32_t access) {
  // Rejects null and service handles alike.
  if (!ManagerHandle(manager)) {
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!ValidServiceName(name)) {
    Fail(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string key = KeyOf(name);
  TRecord cfg;
  if (!ReadRecordFile(ConfigPath(manager->folder, key), &cfg)) {
    Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  // A pending delete whose service has stopped is completed here, and the open then fails as if
  // the service never existed; if it is still running, the open succeeds.
  if (Get(cfg, "DeletePending") == "1" && FinishPendingDelete(manager->folder, key)) {
    Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  if ((access & kServiceWrite) && !Writable(manager->folder)) {
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ScHandle h(new TScHandle);
  h->access = access;
  h->folder = manager->folder;
  // The stored Name supplies the service's own spelling, falling back to the name the caller
  // passed.
  h->name = Get(cfg, "Name", name);
  h->key = key;
  SetLastErrorCode(ERROR_SUCCESS);
  return h;
}

// Deletes manager and service handles alike; only null is refused.
bool ScCloseServiceHandle(TScHandle* handle) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return true;
}

bool ScQueryServiceStatus(TScHandle* service, SERVICE_STATUS* status) {
  if (!ServiceHandle(service) || !status) return Fail(ERROR_INVALID_HANDLE);
  if (!Granted(service, SERVICE_QUERY_STATUS) && !Granted(service, GENERIC_READ)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  TRecord st;
  bool have = ReadState(service->folder, service->key, &st);
  *status = EffectiveStatus(have ? &st : nullptr);
  return true;
}

bool ScControlService(TScHandle* service, std::uint32_t control, SERVICE_STATUS* status) {
  if (!ServiceHandle(service)) return Fail(ERROR_INVALID_HANDLE);
  // Maps each control to the right it needs: stop, pause or continue, interrogate, or 128 to 255
  // for user-defined controls; any other value gives 0 and fails as an invalid parameter.
  std::uint32_t right = control == SERVICE_CONTROL_STOP ? SERVICE_STOP
                        : control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE
                            ? SERVICE_PAUSE_CONTINUE
                        : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                        : control >= 128 && control <= 255       ? SERVICE_USER_DEFINED_CONTROL
                                                                 : 0;
  if (right == 0) return Fail(ERROR_INVALID_PARAMETER);
  if (!Granted(service, right) && !Granted(service, GENERIC_EXECUTE)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  TRecord st;
  bool have = ReadState(service->folder, service->key, &st);
  SERVICE_STATUS cur = EffectiveStatus(have ? &st : nullptr);
  if (status) *status = cur;
  // The current status is copied out before the checks, so the caller sees it even when the
  // control is refused.
  if (cur.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  // Interrogate only returns the status just read, with no message sent to the service.
  if (control == SERVICE_CONTROL_INTERROGATE) return true;
  // Stop and pause or continue need the matching bit in dwControlsAccepted, while user-defined
  // controls are always taken as accepted; for example control 200 passes with any mask.
  bool accepted = control == SERVICE_CONTROL_STOP ? (cur.dwControlsAccepted & SERVICE_ACCEPT_STOP)
                  : control >= 128                ? true
                                   : (cur.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE);
  // While starting, only a control the service already accepts may be sent; while stopping, every
  // control is refused as unable to accept, rather than as invalid.
  if (cur.dwCurrentState == SERVICE_START_PENDING || cur.dwCurrentState == SERVICE_STOP_PENDING) {
    if (!accepted || cur.dwCurrentState == SERVICE_STOP_PENDING) {
      return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    }
  }
  if (!accepted) return Fail(ERROR_INVALID_SERVICE_CONTROL);

  // Pid and start time are captured before sending, so the wait can tell whether the same process
  // acknowledged the control or has ended.
  int pid = static_cast<int>(GetU32(st, "Pid"));
  std::uint64_t start = GetU64(st, "PidStart");
  std::uint32_t seq = NextSequence();
  // O_NONBLOCK keeps the open from waiting, and any open failure is reported as the service being
  // unable to accept controls.
  int fd =
      ::open(ControlPath(service->folder, service->key).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  // The message is two 32-bit words, the control code followed by its sequence number, written in
  // one call.
  std::uint32_t msg[2] = {control, seq};
  ssize_t n;
  do {
    n = ::write(fd, msg, sizeof msg);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // A short or failed write means the control was not delivered whole.
  if (n != static_cast<ssize_t>(sizeof msg)) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);

  std::uint32_t err = WaitForRecord(service->folder, service->key, pid, start,
                                    [seq](const TRecord& r) { return HasAck(r, seq); });
  // The record is read again so the status returned reflects what the service did with the
  // control.
  have = ReadState(service->folder, service->key, &st);
  if (status) *status = EffectiveStatus(have ? &st : nullptr);
  // A service that ended while handling the control has handled it.
  if (err == ERROR_PROCESS_ABORTED) return true;
  if (err) return Fail(err);
  return true;
}

bool ScStartService(TScHandle* service, const std::vector<std::string>& args) {
  if (!ServiceHandle(service)) return Fail(ERROR_INVALID_HANDLE);
  if (!Granted(service, SERVICE_START) && !Granted(service, GENERIC_EXECUTE)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  const std::string& folder = service->folder;
  const std::string& key = service->key;
  int pid = 0;
  std::uint64_t start = 0;
  {
    TRegistryLock lock(folder);
    if (!lock.ok()) return Fail(ERROR_ACCESS_DENIED);
    TRecord cfg, st;
    if (!ReadRecordFile(ConfigPath(folder, key), &cfg)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    if (Get(cfg, "DeletePending") == "1") return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (GetU32(cfg, "StartType") == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
    bool have = ReadState(folder, key, &st);
    // Any state other than stopped, including start pending, counts as already running.
    if (EffectiveStatus(have ? &st : nullptr).dwCurrentState != SERVICE_STOPPED) {
      return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    }
    // An empty or blank binary path gives no program to run and fails as file not found.
    auto argv = SplitCommandLine(Get(cfg, "BinaryPath"));
    if (argv.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    std::string name = Get(cfg, "Name", service->name);
    // The child learns the registry folder and the stored service name through its environment.
    int err = SpawnDetached(argv, {"OXBRIN_SCM_DIR=" + folder, "OXBRIN_SCM_SERVICE=" + name}, &pid);
    if (err) {
      // A spawn failure leaves a stopped record carrying the mapped error as its exit code before
      // the same error is returned.
      WriteStopped(folder, key, MapExecError(err));
      return Fail(MapExecError(err));
    }
    // A start time of 0 makes Alive report the process as dead, so the wait below ends unless the
    // service has already reported.
    start = ProcessStartTime(pid);
    TRecord r;
    r["Pid"] = std::to_string(pid);
    r["PidStart"] = std::to_string(start);
    r["State"] = std::to_string(SERVICE_START_PENDING);
    r["Checkpoint"] = "0";
    r["WaitHint"] = std::to_string(kInitialWaitHint);
    r["Controls"] = "0";
    r["ExitCode"] = "0";
    r["Reported"] = "0";
    // Start arguments are stored as ArgCount followed by Arg1 to ArgN, numbered from 1.
    r["ArgCount"] = std::to_string(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) r["Arg" + std::to_string(i + 1)] = args[i];
    // If the record cannot be written, the new process is killed, but only when its start time was
    // read, since the pid could not otherwise be checked.
    if (int werr = WriteFileAtomic(StatePath(folder, key), FormatRecord(r), false)) {
      if (start) ::kill(pid, SIGKILL);
      return Fail(werr == EACCES ? ERROR_ACCESS_DENIED : ERROR_PROCESS_ABORTED);
    }
  }
  // The wait runs after the lock's scope has ended, so the registry lock is not held for up to the
  // whole connect time-out.
  std::uint32_t err = WaitForRecord(folder, key, pid, start,
                                    [](const TRecord& r) { return Get(r, "Reported") == "1"; });
  if (err == ERROR_SERVICE_REQUEST_TIMEOUT) {
    // The program never connected: end it, as the Windows manager does.
    TRegistryLock lock(folder);
    TRecord r;
    // Under the lock, the kill happens only if the record still names this pid and the same
    // process is alive, so an exited or replaced run is left alone.
    if (ReadState(folder, key, &r) && SamePid(r, pid) && Alive(pid, start)) {
      ::kill(pid, SIGKILL);
      WriteStopped(folder, key, ERROR_SERVICE_REQUEST_TIMEOUT);
    }
  }
  if (err) return Fail(err);
  return true;
}

bool ScEnumServicesStatus(TScHandle* manager, std::uint32_t service_type,
                          std::uint32_t service_state, std::vector<ENUM_SERVICE_STATUS>* out,
                          std::uint32_t buffer_bytes, std::uint32_t* bytes_needed,
                          std::uint32_t* services_returned, std::uint32_t* resume_handle) {
  if (!ManagerHandle(manager)) return Fail(ERROR_INVALID_HANDLE);
  // The buffer size can only be reported when bytes_needed and services_returned can be written.
  if (!out || !bytes_needed || !services_returned) return Fail(ERROR_INVALID_PARAMETER);
  if (!Granted(manager, SC_MANAGER_ENUMERATE_SERVICE) && !Granted(manager, GENERIC_READ)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // The state filter must contain at least one state bit, and the type filter at least one
  // SERVICE_WIN32 bit.
  if ((service_state & SERVICE_STATE_ALL) == 0 || (service_type & SERVICE_WIN32) == 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::vector<TListed> all;
  for (auto& item : ListServices(manager->folder)) {
    bool stopped = item.status.dwCurrentState == SERVICE_STOPPED;
    // Stopped services need SERVICE_INACTIVE; every other state counts as active.
    bool state_ok = stopped ? (service_state & SERVICE_INACTIVE) : (service_state & SERVICE_ACTIVE);
    if (state_ok && (item.status.dwServiceType & service_type)) all.push_back(std::move(item));
  }
  // The resume handle is an index into the filtered, key-sorted list; without one, every call
  // starts from the first entry.
  std::uint32_t index = resume_handle ? *resume_handle : 0;
  // The space used is the smaller of the caller's buffer and the global limit.
  std::uint32_t room = std::min(buffer_bytes, g_enum_limit.load());
  out->clear();
  std::uint32_t used = 0;
  while (index < all.size()) {
    std::uint32_t size = EntryBytes(all[index].name, all[index].display);
    // An entry that does not fit ends the page; with 50-byte entries and room of 120, two fit
    // (100) and the third would make 150.
    if (used + size > room) break;
    used += size;
    out->push_back({all[index].name, all[index].display, all[index].status});
    ++index;
  }
  *services_returned = static_cast<std::uint32_t>(out->size());
  if (index < all.size()) {
    std::uint32_t need = 0;
    for (std::size_t i = index; i < all.size(); ++i) {
      std::uint32_t size = EntryBytes(all[i].name, all[i].display);
      // bytes_needed covers the remaining entries up to the global limit but always includes at
      // least one entry, even one larger than the limit.
      if (need + size > g_enum_limit.load() && need > 0) break;
      need += size;
    }
    *bytes_needed = need;
    if (resume_handle) *resume_handle = index;
    return Fail(ERROR_MORE_DATA);
  }
  *bytes_needed = 0;
  // A complete answer resets the resume handle to 0.
  if (resume_handle) *resume_handle = 0;
  SetLastErrorCode(ERROR_SUCCESS);
  return true;
}

bool ScQueryServiceConfig(TScHandle* service, QUERY_SERVICE_CONFIG* config,
                          std::uint32_t buffer_bytes, std::uint32_t* bytes_needed) {
  if (!ServiceHandle(service)) return Fail(ERROR_INVALID_HANDLE);
  TRecord cfg;
  if (!ReadConfigOf(service, &cfg)) return false;
  QUERY_SERVICE_CONFIG c;
  c.dwServiceType = GetU32(cfg, "Type", SERVICE_WIN32_OWN_PROCESS);
  c.dwStartType = GetU32(cfg, "StartType", SERVICE_DEMAND_START);
  c.dwErrorControl = GetU32(cfg, "ErrorControl", SERVICE_ERROR_NORMAL);
  c.lpBinaryPathName = Get(cfg, "BinaryPath");
  c.lpServiceStartName = "LocalSystem";
  c.lpDisplayName = Get(cfg, "DisplayName");
  // The size is the fixed part, the fixed additions, and each string as terminated UTF-16; with
  // binary "a.exe", "LocalSystem" and display "X" it is 36+12+2+4+24+4 = 82.
  std::uint32_t need = 36 + 2 * (Utf16Units(c.lpBinaryPathName) + 1) + 2 + 4 +
                       2 * (Utf16Units(c.lpServiceStartName) + 1) +
                       2 * (Utf16Units(c.lpDisplayName) + 1);
  // bytes_needed is set before the size check, so a caller with a small buffer learns how much to
  // pass next time.
  if (bytes_needed) *bytes_needed = need;
  if (need > buffer_bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // config is checked only after the size, so a size query may pass null with too small a buffer.
  if (!config) return Fail(ERROR_INVALID_PARAMETER);
  *config = std::move(c);
  SetLastErrorCode(ERROR_SUCCESS);
  return true;
}

ScHandle ScCreateService(TScHandle* manager, const std::string& name,
                         const std::string& display_name, std::uint32_t access,
                         std::uint32_t service_type, std::uint32_t start_type,
                         std::uint32_t error_control, const std::string& binary_path) {
  if (!ManagerHandle(manager)) {
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!Granted(manager, SC_MANAGER_CREATE_SERVICE)) {
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Display names longer than 256 bytes are refused as invalid names.
  if (!ValidServiceName(name) || display_name.size() > 256) {
    Fail(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (binary_path.empty() || (service_type & SERVICE_WIN32) == 0 || start_type > SERVICE_DISABLED) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string& folder = manager->folder;
  std::string key = KeyOf(name);
  // An empty display name falls back to the service name.
  std::string display = display_name.empty() ? name : display_name;
  TRegistryLock lock(folder);
  if (!lock.ok()) {
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  TRecord existing;
  if (ReadRecordFile(ConfigPath(folder, key), &existing)) {
    Fail(Get(existing, "DeletePending") == "1" ? ERROR_SERVICE_MARKED_FOR_DELETE
                                               : ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  // Names must be unique in both directions: the new display name may not match another display
  // name or key, and the new key may not match another display name.
  for (const auto& other : ListServices(folder)) {
    if (KeyOf(other.display) == KeyOf(display) || other.key == KeyOf(display) ||
        KeyOf(other.display) == key) {
      Fail(ERROR_DUPLICATE_SERVICE_NAME);
      return nullptr;
    }
  }
  TRecord cfg;
  cfg["Name"] = name;
  cfg["DisplayName"] = display;
  // Only the SERVICE_WIN32 and interactive bits of the type are kept.
  cfg["Type"] = std::to_string(service_type & (SERVICE_WIN32 | SERVICE_INTERACTIVE_PROCESS));
  cfg["StartType"] = std::to_string(start_type);
  cfg["ErrorControl"] = std::to_string(error_control);
  cfg["BinaryPath"] = binary_path;
  ::unlink(StatePath(folder, key).c_str());
  ::unlink(ControlPath(folder, key).c_str());
  // Leftover state and control files under the same key are unlinked first, so the new service
  // does not inherit an earlier run's status; the configuration is then written durably.
  if (int err = WriteFileAtomic(ConfigPath(folder, key), FormatRecord(cfg), true)) {
    Fail(err == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ScHandle h(new TScHandle);
  h->access = access;
  h->folder = folder;
  h->name = name;
  h->key = key;
  SetLastErrorCode(ERROR_SUCCESS);
  return h;
}

bool ScDeleteService(TScHandle* service) {
  if (!ServiceHandle(service)) return Fail(ERROR_INVALID_HANDLE);
  // Only the specific DELETE right is accepted here, not a generic one.
  if (!Granted(service, DELETE)) return Fail(ERROR_ACCESS_DENIED);
  TRegistryLock lock(service->folder);
  if (!lock.ok()) return Fail(ERROR_ACCESS_DENIED);
  TRecord cfg, st;
  if (!ReadRecordFile(ConfigPath(service->folder, service->key), &cfg)) {
    return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  }
  if (Get(cfg, "DeletePending") == "1") return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  bool have = ReadState(service->folder, service->key, &st);
  // A stopped service is removed at once; a running one is only marked, and ListServices and
  // ScOpenService finish the removal after it stops.
  if (EffectiveStatus(have ? &st : nullptr).dwCurrentState == SERVICE_STOPPED) {
    RemoveServiceFiles(service->folder, service->key);
    return true;
  }
  // Pending deletion blocks further starts and new creates under the same key.
  cfg["DeletePending"] = "1";
  if (WriteFileAtomic(ConfigPath(service->folder, service->key), FormatRecord(cfg), true)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  return true;
}

bool ScChangeServiceDescription(TScHandle* service, const std::string& description) {
  if (!ServiceHandle(service)) return Fail(ERROR_INVALID_HANDLE);
  // Only the specific change-config right is accepted here; the read-modify-write runs under the
  // lock so concurrent changes are not lost.
  if (!Granted(service, SERVICE_CHANGE_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  TRegistryLock lock(service->folder);
  if (!lock.ok()) return Fail(ERROR_ACCESS_DENIED);
  TRecord cfg;
  if (!ReadRecordFile(ConfigPath(service->folder, service->key), &cfg)) {
    return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  }
  cfg["Description"] = description;
  if (WriteFileAtomic(ConfigPath(service->folder, service->key), FormatRecord(cfg), true)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  return true;
}

bool ScQueryServiceDescription(TScHandle* service, std::string* description) {
  if (!ServiceHandle(service) || !description) return Fail(ERROR_INVALID_HANDLE);
  TRecord cfg;
  if (!ReadConfigOf(service, &cfg)) return false;
  *description = Get(cfg, "Description");
  return true;
}

}  // namespace platform::scm
