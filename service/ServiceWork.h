// ServiceWork: the program's only contact with the service control manager.
//
// Free functions for the agent service (existence, stop, start, state text)
// and for finding installed Firebird servers, plus a small catalogue of all
// services (T_NTServices holding TCvnNTService entries).
//
// - The free functions open and close their own manager and service
//   handles on every call and keep no state: they may run on any thread at
//   the same time (the window thread and the status worker do).
// - Failures to open show as false results, as "ERROR OpenService" or as an
//   empty catalogue; ExePath and StartType raise platform::EOSError (the
//   manager's code and text) when the configuration cannot be read.
// - Stop and start wait on the calling thread (see ServiceWait.h), sleeping
//   through platform::Clock().
// - A catalogue owns its manager handle and its entries; entries borrow the
//   handle and must not outlive the catalogue. A catalogue belongs to one
//   thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/OSError.h"
#include "platform/scm/Scm.h"

OXBRIN_DECLARE_EXCEPTION(EArgumentOutOfRangeException, Exception);

bool ServiceExists(const std::string& service_name);
// With Wait false the result is true once the stop was sent.
bool StopServiceByName(const std::string& service_name, bool Wait);
// param: the one start argument, empty for none. True when running. When
// the start call itself fails (no such program, disabled, the program died
// or never reported) the result is false at once, without a wait, and
// *start_error (when given) receives the manager's error code (text:
// platform::scm::ScErrorMessage); it is 0 when the start call succeeded or
// found the service running already.
bool StartServiceByName(const std::string& service_name, const std::string& param,
                        std::uint32_t* start_error = nullptr);
// "SERVICE_RUNNING" and the other state names, "ERROR OpenService", "ERROR".
std::string ServiceStatusText(const std::string& service_name);
// The state name of a state value ("ERROR" for one that is not a state).
std::string ServiceStateText(std::uint32_t state);
// ExePath of every service whose key name contains "Firebird".
std::vector<std::string> FirebirdServicePaths();

// The image path cut to the executable: before the first "-", then before
// the first "/", each trimmed; quotes stay. For a POSIX image path (one that
// begins with "/", quoted or not) only a "-" or "/" that begins a word (at
// the start or after a blank) is a switch.
std::string CutExePath(const std::string& image_path);

enum TCvnNTServiceStartType { sstUndefined, sstBoot, sstSystem, sstAuto, sstDemand, sstDisabled };

class TCvnNTService {
 public:
  TCvnNTService() = default;
  virtual ~TCvnNTService() = default;

  const std::string& ServiceName() const { return FServiceName; }
  void SetServiceName(const std::string& v) { FServiceName = v; }
  const std::string& DisplayName() const { return FDisplayName; }
  void SetDisplayName(const std::string& v) { FDisplayName = v; }
  const platform::scm::SERVICE_STATUS& ServiceStatus() const { return FServiceStatus; }
  void SetServiceStatus(const platform::scm::SERVICE_STATUS& v) { FServiceStatus = v; }
  platform::scm::TScHandle* hManager() const { return FhManager; }
  void SethManager(platform::scm::TScHandle* h) { FhManager = h; }

  // The executable path without arguments; "" when it cannot be opened.
  std::string ExePath() const;
  TCvnNTServiceStartType StartType() const;
  // Starts with no argument or the one argument aParam; true when running;
  // false at once when the start call itself fails.
  bool ServiceStart(const std::string& aParam) const;

 private:
  platform::scm::QUERY_SERVICE_CONFIG QueryConfig(platform::scm::TScHandle* service) const;

  std::string FDisplayName;
  std::string FServiceName;
  platform::scm::TScHandle* FhManager = nullptr;
  platform::scm::SERVICE_STATUS FServiceStatus;
};

class T_NTServices {
 public:
  T_NTServices() = default;
  ~T_NTServices();
  T_NTServices(const T_NTServices&) = delete;
  T_NTServices& operator=(const T_NTServices&) = delete;

  // Refills the catalogue from the manager.
  void Refresh();
  int Count() const { return static_cast<int>(FServices.size()); }
  TCvnNTService* GetServices(int index) const;
  void SetServices(int index, std::unique_ptr<TCvnNTService> service);
  TCvnNTService* operator[](int index) const { return GetServices(index); }

 private:
  void Clear();

  std::vector<std::unique_ptr<TCvnNTService>> FServices;
  platform::scm::ScHandle FhManager;
};
