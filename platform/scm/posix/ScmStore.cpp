/*
 * Provides the POSIX registry's per-thread last error, its folder, name checks, and the paths of
 * each service's three files. Those paths are built from a lower-cased key. KeyOf folds only ASCII
 * A to Z, so names that differ only in that case share files. EffectiveStatus copies a run-time
 * record into a status. It turns a state other than stopped into stopped when the recorded process
 * start time no longer matches a live process.
 */
#include "platform/scm/posix/ScmStore.h"

#include <cstdlib>

#include "platform/scm/posix/Spawn.h"

namespace platform::scm::detail {
namespace {
// thread_local gives each thread its own error, in the manner of GetLastError.
thread_local std::uint32_t t_last_error = 0;
}

bool Fail(std::uint32_t code) {
  t_last_error = code;
  return false;
}

void SetLastErrorCode(std::uint32_t code) { t_last_error = code; }

std::uint32_t LastErrorCode() { return t_last_error; }

std::string RegistryFolder() {
  const char* env = std::getenv("OXBRIN_SCM_DIR");
  // Trailing slashes are trimmed while a lone "/" is kept; "/srv/scm//" becomes "/srv/scm".
  std::string folder = env && *env ? env : "/var/lib/oxbrin/scm";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A name's longest registry file, "<key>.state", must fit a file name here
// (255 bytes): longer names, which the Windows manager takes up to 256
// characters, are refused, as they could be created but never started.
constexpr std::size_t kMaxNameBytes = 255 - sizeof(".state") + 1;

bool ValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    // Control characters, DEL and both path separators are refused; bytes from 0x80 up, such as
    // UTF-8, pass.
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::string KeyOf(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    // Only ASCII letters change; multibyte UTF-8 bytes are left as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::string ConfigPath(const std::string& folder, const std::string& key) {
  return folder + "/" + key + ".svc";
}
std::string StatePath(const std::string& folder, const std::string& key) {
  return folder + "/" + key + ".state";
}
std::string ControlPath(const std::string& folder, const std::string& key) {
  return folder + "/" + key + ".ctl";
}

SERVICE_STATUS EffectiveStatus(const TRecord* state) {
  SERVICE_STATUS st;
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = SERVICE_STOPPED;
  if (!state) return st;
  // A record without "State" reads as stopped.
  st.dwCurrentState = GetU32(*state, "State", SERVICE_STOPPED);
  st.dwControlsAccepted = GetU32(*state, "Controls");
  st.dwWin32ExitCode = GetU32(*state, "ExitCode");
  st.dwServiceSpecificExitCode = GetU32(*state, "SpecificExitCode");
  st.dwCheckPoint = GetU32(*state, "Checkpoint");
  st.dwWaitHint = GetU32(*state, "WaitHint");
  if (st.dwCurrentState != SERVICE_STOPPED) {
    auto pid = static_cast<int>(GetU32(*state, "Pid"));
    auto start = GetU64(*state, "PidStart");
    // PidStart 0 means no start time was recorded. ProcessStartTime gives 0 for a dead or zombie
    // process. A record with PidStart 5000 whose pid now belongs to a process started at 9000
    // therefore reads as stopped with ERROR_PROCESS_ABORTED.
    if (start == 0 || ProcessStartTime(pid) != start) {
      st.dwCurrentState = SERVICE_STOPPED;
      st.dwControlsAccepted = 0;
      st.dwCheckPoint = 0;
      st.dwWaitHint = 0;
      st.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
      st.dwServiceSpecificExitCode = 0;
    }
  }
  return st;
}

bool ReadState(const std::string& folder, const std::string& key, TRecord* state) {
  return ReadRecordFile(StatePath(folder, key), state);
}

}  // namespace platform::scm::detail
