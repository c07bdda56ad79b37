// Scm: the service control manager of this system.
//
// The calls mirror the Windows service API (open the manager and a service
// with access rights, query status, send a control, start with arguments,
// enumerate with a resume handle and "more data", query the configuration,
// create, delete) plus the service side (register a control handler, report
// state, checkpoint and wait hint). Failures return false or an empty handle
// and leave a Windows error code for ScGetLastError() (thread-local).
//
// Linux backend: the registry is a folder, ScDatabaseFolder(): the
// environment variable OXBRIN_SCM_DIR, default /var/lib/oxbrin/scm. In it:
//   <key>.svc    the configuration of one service (key = the service name in
//                ASCII lower case: names compare without regard to case)
//   <key>.state  its run-time record: pid and process start time, state,
//                checkpoint, wait hint, accepted controls, exit codes, the
//                start arguments, the last acknowledged control
//   <key>.ctl    the control channel, a FIFO the running service reads
//   .lock        one lock file; every writer holds flock() on it
// Every record is written to a temporary file in the folder and renamed over
// the old one, so a reader (another thread or process) sees the old or the
// new record, never a half-written one; readers take no lock.
//
// Start spawns the registered program detached (double fork, new session,
// standard streams on /dev/null, working folder "/"), its command line taken
// from the binary path (blanks separate words, double quotes group them),
// with the caller's environment plus OXBRIN_SCM_DIR and OXBRIN_SCM_SERVICE.
// It returns once the program has reported a status of its own, has died,
// or the connect time-out (30 s, settable) has passed; then it kills it.
//
// Controls travel through the FIFO as two 32-bit words (control, sequence);
// the service's control thread runs the handler and then acknowledges the
// sequence in its run-time record, and ScControlService returns after that
// acknowledgement (at most 30 s), like the Windows manager does.
//
// A service whose recorded process has died, or whose pid now belongs to
// another process (the start time in /proc differs), reads as
// SERVICE_STOPPED; exit code ERROR_PROCESS_ABORTED unless it had reported
// SERVICE_STOPPED itself.
//
// Delete of a stopped service removes it at once; of a running one marks it:
// it can still be opened and stopped, and disappears when it is stopped.
//
// Thread-safety: every call may be made from any thread; handles are not
// shared between threads by the callers of this program, but a handle is
// only read by the calls, so sharing one is safe as well.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scm/ScmTypes.h"

namespace platform::scm {

// An open manager or service handle. Owned through ScHandle; functions take
// a borrowed pointer.
class TScHandle;
struct TScHandleCloser {
  void operator()(TScHandle* h) const;
};
using ScHandle = std::unique_ptr<TScHandle, TScHandleCloser>;

// The registry folder in use.
std::string ScDatabaseFolder();
// How long a start waits for the program's first report, and a control for
// its acknowledgement (default 30000 ms). Process-wide.
void ScSetConnectTimeout(std::chrono::milliseconds timeout);
// Most bytes one enumeration answer holds, whatever the buffer (default
// 256 KiB, as on Windows). Process-wide; tests lower it.
void ScSetEnumAnswerLimit(std::uint32_t bytes);

// The error code of the calling thread's last failed call, and its text.
std::uint32_t ScGetLastError();
std::string ScErrorMessage(std::uint32_t code);

// machine: empty for the local machine; database: empty or "ServicesActive".
ScHandle ScOpenSCManager(const std::string& machine, const std::string& database,
                         std::uint32_t access);
ScHandle ScOpenService(TScHandle* manager, const std::string& name, std::uint32_t access);
// Closing is also done by ScHandle; this closes and nulls a raw handle.
bool ScCloseServiceHandle(TScHandle* handle);

bool ScQueryServiceStatus(TScHandle* service, SERVICE_STATUS* status);
bool ScControlService(TScHandle* service, std::uint32_t control, SERVICE_STATUS* status);
// args: the start arguments; the service sees the service name before them.
bool ScStartService(TScHandle* service, const std::vector<std::string>& args);

// Entries are priced in bytes as the Windows call prices them (a fixed part
// plus both names in UTF-16 with their terminators), so callers grow their
// buffer to *bytes_needed exactly as on Windows. Entries come in name order;
// *resume is the index of the next one. Fails with ERROR_MORE_DATA while
// entries remain (some may have been returned).
bool ScEnumServicesStatus(TScHandle* manager, std::uint32_t service_type,
                          std::uint32_t service_state, std::vector<ENUM_SERVICE_STATUS>* out,
                          std::uint32_t buffer_bytes, std::uint32_t* bytes_needed,
                          std::uint32_t* services_returned, std::uint32_t* resume_handle);
// Fails with ERROR_INSUFFICIENT_BUFFER and sets *bytes_needed when the
// configuration does not fit into buffer_bytes.
bool ScQueryServiceConfig(TScHandle* service, QUERY_SERVICE_CONFIG* config,
                          std::uint32_t buffer_bytes, std::uint32_t* bytes_needed);
ScHandle ScCreateService(TScHandle* manager, const std::string& name,
                         const std::string& display_name, std::uint32_t access,
                         std::uint32_t service_type, std::uint32_t start_type,
                         std::uint32_t error_control, const std::string& binary_path);
bool ScDeleteService(TScHandle* service);
bool ScChangeServiceDescription(TScHandle* service, const std::string& description);
bool ScQueryServiceDescription(TScHandle* service, std::string* description);

// ---- The service side: calls made by the program the manager started ----

// True when this process was started by the manager as a service: *name is
// the service name, *args the start arguments (args[0] is the name).
bool ScStartedAsService(std::string* name, std::vector<std::string>* args);

// The service's control channel; handlers run on its own thread, one at a
// time. Destroying it ends that thread and removes the channel.
class TServiceStatusHandle {
 public:
  virtual ~TServiceStatusHandle() = default;
};

// Opens the control channel of the service this process runs as.
// Fails (nullptr, ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) when the process
// was not started as that service.
std::unique_ptr<TServiceStatusHandle> ScRegisterServiceCtrlHandler(
    const std::string& name, std::function<void(std::uint32_t control)> handler);
// Records the service's state, accepted controls, exit codes, checkpoint and
// wait hint.
bool ScSetServiceStatus(TServiceStatusHandle* handle, const SERVICE_STATUS& status);

}  // namespace platform::scm
