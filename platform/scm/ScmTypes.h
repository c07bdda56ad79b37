// ScmTypes: the constants and records of the service control manager.
//
// The names and values are those of the Windows service API, so the service
// catalogue reads the same as it would over the real manager. Code that uses
// them writes `using namespace platform::scm;` and the bare names. (A Win32
// backend must not include <windows.h> in a file that includes this header:
// the Windows headers define the same names as macros.)
//
// Plain data only; nothing here has state.
#pragma once

#include <cstdint>
#include <string>

namespace platform::scm {

// Manager access rights.
constexpr std::uint32_t SC_MANAGER_CONNECT = 0x0001;
constexpr std::uint32_t SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr std::uint32_t SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr std::uint32_t SC_MANAGER_LOCK = 0x0008;
constexpr std::uint32_t SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr std::uint32_t SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;

// Service access rights.
constexpr std::uint32_t SERVICE_QUERY_CONFIG = 0x0001;
constexpr std::uint32_t SERVICE_CHANGE_CONFIG = 0x0002;
constexpr std::uint32_t SERVICE_QUERY_STATUS = 0x0004;
constexpr std::uint32_t SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr std::uint32_t SERVICE_START = 0x0010;
constexpr std::uint32_t SERVICE_STOP = 0x0020;
constexpr std::uint32_t SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr std::uint32_t SERVICE_INTERROGATE = 0x0080;
constexpr std::uint32_t SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr std::uint32_t SERVICE_ALL_ACCESS = 0xF01FF;
constexpr std::uint32_t DELETE = 0x00010000;

// Service types.
constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 0x01;
constexpr std::uint32_t SERVICE_FILE_SYSTEM_DRIVER = 0x02;
constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr std::uint32_t SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr std::uint32_t SERVICE_WIN32 = 0x30;
constexpr std::uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;

// Start types.
constexpr std::uint32_t SERVICE_BOOT_START = 0;
constexpr std::uint32_t SERVICE_SYSTEM_START = 1;
constexpr std::uint32_t SERVICE_AUTO_START = 2;
constexpr std::uint32_t SERVICE_DEMAND_START = 3;
constexpr std::uint32_t SERVICE_DISABLED = 4;

// Error control.
constexpr std::uint32_t SERVICE_ERROR_IGNORE = 0;
constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;

// States (dwCurrentState).
constexpr std::uint32_t SERVICE_STOPPED = 1;
constexpr std::uint32_t SERVICE_START_PENDING = 2;
constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
constexpr std::uint32_t SERVICE_RUNNING = 4;
constexpr std::uint32_t SERVICE_CONTINUE_PENDING = 5;
constexpr std::uint32_t SERVICE_PAUSE_PENDING = 6;
constexpr std::uint32_t SERVICE_PAUSED = 7;

// States selected by an enumeration.
constexpr std::uint32_t SERVICE_ACTIVE = 1;
constexpr std::uint32_t SERVICE_INACTIVE = 2;
constexpr std::uint32_t SERVICE_STATE_ALL = 3;

// Controls.
constexpr std::uint32_t SERVICE_CONTROL_STOP = 1;
constexpr std::uint32_t SERVICE_CONTROL_PAUSE = 2;
constexpr std::uint32_t SERVICE_CONTROL_CONTINUE = 3;
constexpr std::uint32_t SERVICE_CONTROL_INTERROGATE = 4;

// Controls a service accepts (dwControlsAccepted).
constexpr std::uint32_t SERVICE_ACCEPT_STOP = 0x01;
constexpr std::uint32_t SERVICE_ACCEPT_PAUSE_CONTINUE = 0x02;

// Error codes (the values of the Windows error table).
constexpr std::uint32_t ERROR_SUCCESS = 0;
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr std::uint32_t ERROR_INVALID_NAME = 123;
constexpr std::uint32_t ERROR_BAD_EXE_FORMAT = 193;
constexpr std::uint32_t ERROR_MORE_DATA = 234;
constexpr std::uint32_t ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr std::uint32_t ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr std::uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr std::uint32_t ERROR_SERVICE_DISABLED = 1058;
constexpr std::uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr std::uint32_t ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr std::uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr std::uint32_t ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr std::uint32_t ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr std::uint32_t ERROR_SERVICE_SPECIFIC_ERROR = 1066;
constexpr std::uint32_t ERROR_PROCESS_ABORTED = 1067;
constexpr std::uint32_t ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr std::uint32_t ERROR_SERVICE_EXISTS = 1073;
constexpr std::uint32_t ERROR_DUPLICATE_SERVICE_NAME = 1078;
constexpr std::uint32_t ERROR_INVALID_SERVICE_LOCK = 1071;
constexpr std::uint32_t RPC_S_SERVER_UNAVAILABLE = 1722;

// The status of one service.
struct SERVICE_STATUS {
  std::uint32_t dwServiceType = 0;
  std::uint32_t dwCurrentState = 0;
  std::uint32_t dwControlsAccepted = 0;
  std::uint32_t dwWin32ExitCode = 0;
  std::uint32_t dwServiceSpecificExitCode = 0;
  std::uint32_t dwCheckPoint = 0;
  std::uint32_t dwWaitHint = 0;
};

// The status an own-process service reports about itself.
inline SERVICE_STATUS OwnProcessStatus(std::uint32_t state, std::uint32_t checkpoint,
                                       std::uint32_t wait_hint, std::uint32_t controls = 0) {
  SERVICE_STATUS st;
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = state;
  st.dwControlsAccepted = controls;
  st.dwCheckPoint = checkpoint;
  st.dwWaitHint = wait_hint;
  return st;
}

// One entry of an enumeration.
struct ENUM_SERVICE_STATUS {
  std::string lpServiceName;
  std::string lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};

// The configuration of one service.
struct QUERY_SERVICE_CONFIG {
  std::uint32_t dwServiceType = 0;
  std::uint32_t dwStartType = 0;
  std::uint32_t dwErrorControl = 0;
  std::string lpBinaryPathName;
  std::string lpLoadOrderGroup;
  std::uint32_t dwTagId = 0;
  std::string lpDependencies;
  std::string lpServiceStartName;
  std::string lpDisplayName;
};

}  // namespace platform::scm
