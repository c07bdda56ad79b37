// The service control manager over the real Windows service API.
//
// Our header comes first: it declares the manager's constants and records
// under the Windows names inside platform::scm, and <windows.h> (included
// after it) may then define the same names as macros of equal value. Inside
// the namespace the unqualified record names are ours; ::SERVICE_STATUS and
// friends are the system's.
#include "platform/scm/Scm.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform::scm {

using platform::win32::Narrow;
using platform::win32::NarrowZ;
using platform::win32::Widen;

// Owns one SC_HANDLE. It is released through TScHandleCloser or ScCloseServiceHandle, and both
// close the system handle and delete the wrapper.
class TScHandle {
 public:
  explicit TScHandle(SC_HANDLE h) : h_(h) {}
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

// A null wrapper is skipped; delete of null does nothing.
void TScHandleCloser::operator()(TScHandle* h) const {
  if (h) ::CloseServiceHandle(h->get());
  delete h;
}

namespace {

// Holds the error of this thread's last failed call, so later Windows calls on the thread cannot
// change what ScGetLastError returns.
thread_local std::uint32_t t_last_error = 0;

// Keeps the calling thread's error of a failed call for ScGetLastError.
bool Fail() {
  // Must run right after the failing call, before any other API call overwrites GetLastError.
  t_last_error = ::GetLastError();
  return false;
}

// A null handle from the API turns into a null ScHandle, with the error recorded.
ScHandle Wrap(SC_HANDLE h) {
  if (!h) {
    Fail();
    return nullptr;
  }
  return ScHandle(new TScHandle(h));
}

// A null wrapper is passed to the API as a null handle.
SC_HANDLE Raw(TScHandle* h) { return h ? h->get() : nullptr; }

SERVICE_STATUS FromSystem(const ::SERVICE_STATUS& s) {
  SERVICE_STATUS out;
  out.dwServiceType = s.dwServiceType;
  out.dwCurrentState = s.dwCurrentState;
  out.dwControlsAccepted = s.dwControlsAccepted;
  out.dwWin32ExitCode = s.dwWin32ExitCode;
  out.dwServiceSpecificExitCode = s.dwServiceSpecificExitCode;
  out.dwCheckPoint = s.dwCheckPoint;
  out.dwWaitHint = s.dwWaitHint;
  return out;
}

::SERVICE_STATUS ToSystem(const SERVICE_STATUS& s) {
  ::SERVICE_STATUS out{};
  out.dwServiceType = s.dwServiceType;
  out.dwCurrentState = s.dwCurrentState;
  out.dwControlsAccepted = s.dwControlsAccepted;
  out.dwWin32ExitCode = s.dwWin32ExitCode;
  out.dwServiceSpecificExitCode = s.dwServiceSpecificExitCode;
  out.dwCheckPoint = s.dwCheckPoint;
  out.dwWaitHint = s.dwWaitHint;
  return out;
}

// A null for an empty text, as the API takes "none".
const wchar_t* OrNull(const std::wstring& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

// These settings matter only to other backends; on Windows the folder is empty and the timeout and
// answer limit are ignored.
std::string ScDatabaseFolder() { return {}; }  // the system keeps its registry itself
void ScSetConnectTimeout(std::chrono::milliseconds) {}
void ScSetEnumAnswerLimit(std::uint32_t) {}

std::uint32_t ScGetLastError() { return t_last_error; }

std::string ScErrorMessage(std::uint32_t code) { return platform::win32::Win32ErrorText(code); }

ScHandle ScOpenSCManager(const std::string& machine, const std::string& database,
                         std::uint32_t access) {
  const std::wstring m = Widen(machine), d = Widen(database);
  return Wrap(::OpenSCManagerW(OrNull(m), OrNull(d), access));
}

ScHandle ScOpenService(TScHandle* manager, const std::string& name, std::uint32_t access) {
  return Wrap(::OpenServiceW(Raw(manager), Widen(name).c_str(), access));
}

// The wrapper is deleted even when CloseServiceHandle fails, so the handle must not be used again
// either way.
bool ScCloseServiceHandle(TScHandle* handle) {
  if (!handle) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return Fail();
  }
  const bool ok = ::CloseServiceHandle(handle->get()) != FALSE;
  delete handle;
  // `ok || Fail()` yields true on success, and otherwise false with the error recorded.
  return ok || Fail();
}

bool ScQueryServiceStatus(TScHandle* service, SERVICE_STATUS* status) {
  ::SERVICE_STATUS st{};
  if (!::QueryServiceStatus(Raw(service), &st)) return Fail();
  *status = FromSystem(st);
  return true;
}

bool ScControlService(TScHandle* service, std::uint32_t control, SERVICE_STATUS* status) {
  ::SERVICE_STATUS st{};
  const bool ok = ::ControlService(Raw(service), control, &st) != FALSE;
  // The status is copied even on failure; st is zero-filled first, so an unfilled status reads as
  // zeros.
  if (status) *status = FromSystem(st);
  return ok || Fail();
}

// The wide strings stay in `wide` while argv points into them. `wide` is complete before any
// pointer is taken, so no reallocation moves them. No arguments passes a count of 0 and null.
bool ScStartService(TScHandle* service, const std::vector<std::string>& args) {
  std::vector<std::wstring> wide;
  for (const auto& a : args) wide.push_back(Widen(a));
  std::vector<const wchar_t*> argv;
  for (const auto& w : wide) argv.push_back(w.c_str());
  return ::StartServiceW(Raw(service), static_cast<DWORD>(argv.size()),
                         argv.empty() ? nullptr : argv.data()) != FALSE ||
         Fail();
}

// The buffer is whole 64-bit words, rounded up with one word spare: 100 bytes becomes 13 words, or
// 104 bytes. Only buffer_bytes are offered to the API.
bool ScEnumServicesStatus(TScHandle* manager, std::uint32_t service_type,
                          std::uint32_t service_state, std::vector<ENUM_SERVICE_STATUS>* out,
                          std::uint32_t buffer_bytes, std::uint32_t* bytes_needed,
                          std::uint32_t* services_returned, std::uint32_t* resume_handle) {
  // ENUM_SERVICE_STATUSW holds pointers: the buffer keeps their alignment.
  std::vector<std::uint64_t> buffer(buffer_bytes / sizeof(std::uint64_t) + 1);
  DWORD needed = 0, returned = 0, resume = resume_handle ? *resume_handle : 0;
  const bool ok = ::EnumServicesStatusW(Raw(manager), service_type, service_state,
                                        reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data()),
                                        buffer_bytes, &needed, &returned, &resume) != FALSE;
  // A failed call still reports the bytes needed and the resume point, and converts any entries it
  // returned, so the caller can continue with a larger buffer.
  if (!ok) Fail();
  *bytes_needed = needed;
  *services_returned = returned;
  if (resume_handle) *resume_handle = resume;
  out->clear();
  // The names are pointers into buffer, so they are copied to narrow text while buffer is alive.
  const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    ENUM_SERVICE_STATUS e;
    e.lpServiceName = NarrowZ(entries[i].lpServiceName);
    e.lpDisplayName = NarrowZ(entries[i].lpDisplayName);
    e.ServiceStatus = FromSystem(entries[i].ServiceStatus);
    out->push_back(std::move(e));
  }
  return ok;
}

bool ScQueryServiceConfig(TScHandle* service, QUERY_SERVICE_CONFIG* config,
                          std::uint32_t buffer_bytes, std::uint32_t* bytes_needed) {
  // The same rounding as for enumeration keeps the record's pointers aligned.
  std::vector<std::uint64_t> buffer(buffer_bytes / sizeof(std::uint64_t) + 1);
  auto* raw = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
  DWORD needed = 0;
  // On failure the needed size is still passed back, so the caller can retry with that many bytes.
  if (!::QueryServiceConfigW(Raw(service), raw, buffer_bytes, &needed)) {
    Fail();
    *bytes_needed = needed;
    return false;
  }
  *bytes_needed = needed;
  config->dwServiceType = raw->dwServiceType;
  config->dwStartType = raw->dwStartType;
  config->dwErrorControl = raw->dwErrorControl;
  config->lpBinaryPathName = NarrowZ(raw->lpBinaryPathName);
  config->lpLoadOrderGroup = NarrowZ(raw->lpLoadOrderGroup);
  config->dwTagId = raw->dwTagId;
  config->lpDependencies = NarrowZ(raw->lpDependencies);  // the first one
  config->lpServiceStartName = NarrowZ(raw->lpServiceStartName);
  config->lpDisplayName = NarrowZ(raw->lpDisplayName);
  return true;
}

ScHandle ScCreateService(TScHandle* manager, const std::string& name,
                         const std::string& display_name, std::uint32_t access,
                         std::uint32_t service_type, std::uint32_t start_type,
                         std::uint32_t error_control, const std::string& binary_path) {
  const std::wstring n = Widen(name), d = Widen(display_name), p = Widen(binary_path);
  // An empty display name registers the service name as its display name. Group, tag,
  // dependencies, account and password are passed as none.
  return Wrap(::CreateServiceW(Raw(manager), n.c_str(), d.empty() ? n.c_str() : d.c_str(), access,
                               service_type, start_type, error_control, p.c_str(), nullptr, nullptr,
                               nullptr, nullptr, nullptr));
}

bool ScDeleteService(TScHandle* service) {
  return ::DeleteService(Raw(service)) != FALSE || Fail();
}

bool ScChangeServiceDescription(TScHandle* service, const std::string& description) {
  std::wstring text = Widen(description);
  // SERVICE_DESCRIPTIONW holds a non-const pointer, hence the writable copy in text.
  SERVICE_DESCRIPTIONW info{text.data()};
  return ::ChangeServiceConfig2W(Raw(service), SERVICE_CONFIG_DESCRIPTION, &info) != FALSE ||
         Fail();
}

// The first call only learns the size, and its failure is ignored. The second call does the work
// and reports any error.
bool ScQueryServiceDescription(TScHandle* service, std::string* description) {
  DWORD needed = 0;
  ::QueryServiceConfig2W(Raw(service), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
  // One spare word keeps the buffer non-empty even when needed is 0.
  std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
  auto* info = reinterpret_cast<LPSERVICE_DESCRIPTIONW>(buffer.data());
  if (!::QueryServiceConfig2W(Raw(service), SERVICE_CONFIG_DESCRIPTION,
                              reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed))
    return Fail();
  *description = NarrowZ(info->lpDescription);
  return true;
}

// ---- The service side ----
//
// A program learns that the manager started it only by connecting to it:
// StartServiceCtrlDispatcherW runs on a thread of its own and calls
// ServiceMain there, or fails at once with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT for a program started by hand.
// ServiceMain hands its arguments to the waiting ScStartedAsService and stays
// until the program reports SERVICE_STOPPED, so the program's own main thread
// runs the service as it does elsewhere.

namespace {

// Shared by ScStartedAsService's caller, the dispatcher thread and the ServiceMain thread. decided
// is set by whichever of ServiceMain or a returning dispatcher comes first. stopped releases
// ServiceMain.
struct TDispatch {
  std::mutex mu;
  std::condition_variable cv;
  bool decided = false;
  bool as_service = false;
  bool stopped = false;
  std::vector<std::string> args;
};

TDispatch& Dispatch() {
  static TDispatch d;
  return d;
}

// Runs on a thread the dispatcher creates. It records the arguments and wakes the waiting caller,
// then blocks until stopped, so the service stays running while the program's main thread works.
void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  TDispatch& d = Dispatch();
  std::unique_lock lock(d.mu);
  for (DWORD i = 0; i < argc; ++i) d.args.push_back(NarrowZ(argv[i]));
  d.decided = true;
  d.as_service = true;
  d.cv.notify_all();
  d.cv.wait(lock, [&] { return d.stopped; });
}

// Called when SERVICE_STOPPED is reported and when the status handle is destroyed, so ServiceMain
// returns in either case.
void MarkStopped() {
  TDispatch& d = Dispatch();
  std::lock_guard lock(d.mu);
  d.stopped = true;
  d.cv.notify_all();
}

// Its address is the context given to RegisterServiceCtrlHandlerExW, so Control reaches the
// handler through it; the object must outlive the registration.
class TWinStatusHandle : public TServiceStatusHandle {
 public:
  explicit TWinStatusHandle(std::function<void(std::uint32_t)> handler)
      : handler_(std::move(handler)) {}
  ~TWinStatusHandle() override { MarkStopped(); }
  static DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID context) {
    auto* self = static_cast<TWinStatusHandle*>(context);
    // Interrogate is answered here without calling the program's handler.
    if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
    if (self->handler_) self->handler_(control);
    return NO_ERROR;
  }
  SERVICE_STATUS_HANDLE handle = nullptr;

 private:
  std::function<void(std::uint32_t)> handler_;
};

}  // namespace

// The dispatcher blocks for the whole service run, so it gets a detached thread. This thread waits
// until ServiceMain starts or the dispatcher returns.
bool ScStartedAsService(std::string* name, std::vector<std::string>* args) {
  TDispatch& d = Dispatch();
  std::thread([] {
    // Own-process services: the name in the table is not looked at.
    static wchar_t empty_name[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{empty_name, &ServiceMain}, {nullptr, nullptr}};
    const BOOL ok = ::StartServiceCtrlDispatcherW(table);
    TDispatch& dd = Dispatch();
    std::lock_guard lock(dd.mu);
    if (!ok) t_last_error = ::GetLastError();
    dd.decided = true;
    dd.cv.notify_all();
  }).detach();
  std::unique_lock lock(d.mu);
  d.cv.wait(lock, [&] { return d.decided; });
  // A program started by hand gets false here; Fail is not called.
  if (!d.as_service) return false;
  *args = d.args;
  *name = d.args.empty() ? std::string() : d.args.front();
  return true;
}

std::unique_ptr<TServiceStatusHandle> ScRegisterServiceCtrlHandler(
    const std::string& name, std::function<void(std::uint32_t control)> handler) {
  // The object is created before registration so that its address can be the context.
  auto h = std::make_unique<TWinStatusHandle>(std::move(handler));
  h->handle =
      ::RegisterServiceCtrlHandlerExW(Widen(name).c_str(), &TWinStatusHandle::Control, h.get());
  if (!h->handle) {
    Fail();
    return nullptr;
  }
  return h;
}

bool ScSetServiceStatus(TServiceStatusHandle* handle, const SERVICE_STATUS& status) {
  // The dynamic_cast rejects handles of any other TServiceStatusHandle type.
  auto* h = dynamic_cast<TWinStatusHandle*>(handle);
  if (!h) {
    t_last_error = ERROR_INVALID_HANDLE;
    return false;
  }
  ::SERVICE_STATUS st = ToSystem(status);
  const bool ok = ::SetServiceStatus(h->handle, &st) != FALSE;
  if (!ok) Fail();
  // SERVICE_STOPPED releases ServiceMain even when SetServiceStatus failed.
  if (status.dwCurrentState == SERVICE_STOPPED) MarkStopped();
  return ok;
}

}  // namespace platform::scm
