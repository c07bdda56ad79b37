// The service catalogue: T_NTServices and its TCvnNTService entries.
#include "service/ServiceWait.h"
#include "service/ServiceWork.h"

using namespace platform::scm;

namespace {

// Starting buffer size for the configuration read; QueryConfig replaces it with the size the
// manager says it needs.
constexpr std::uint32_t kConfigBufferBytes = 4096;

// Strips only spaces and tabs; all-blank input gives "".
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Position of the first c that counts as a switch, or npos. With
// word_start_only, only a c right after a blank counts (the image path's
// own leading "/" does not).
std::size_t SwitchAt(const std::string& s, char c, bool word_start_only) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != c) continue;
    if (!word_start_only) return i;
    // In this mode a c at position 0 never counts, which keeps the leading "/" of a POSIX path.
    if (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) return i;
  }
  return std::string::npos;
}

}  // namespace

std::string CutExePath(const std::string& image_path) {
  std::string path = image_path;
  std::size_t first = path.find_first_not_of(" \t");
  // A path is POSIX when its first non-blank character is "/", or a quote followed by "/".
  bool posix = first != std::string::npos &&
               (path[first] == '/' ||
                (path[first] == '"' && first + 1 < path.size() && path[first + 1] == '/'));
  // Example: "/opt/fb/bin/fbguard -d /data" is cut at " -d" to "/opt/fb/bin/fbguard", whose inner
  // "/" signs begin no word; ""C:\fb\fbguard.exe" /s" is cut at "/" to the quoted path.
  if (auto p = SwitchAt(path, '-', posix); p != std::string::npos) {
    path = Trim(path.substr(0, p));
  }
  if (auto p = SwitchAt(path, '/', posix); p != std::string::npos) {
    path = Trim(path.substr(0, p));
  }
  return path;
}

QUERY_SERVICE_CONFIG TCvnNTService::QueryConfig(TScHandle* service) const {
  std::uint32_t size = kConfigBufferBytes;
  QUERY_SERVICE_CONFIG config;
  for (;;) {
    std::uint32_t needed = 0;
    // Retries with needed as the new size until the read succeeds; any error other than a
    // too-small buffer throws EOSError with the code and its text.
    if (ScQueryServiceConfig(service, &config, size, &needed)) return config;
    std::uint32_t err = ScGetLastError();
    if (err != ERROR_INSUFFICIENT_BUFFER)
      throw platform::EOSError(ScErrorMessage(err), static_cast<int>(err));
    size = needed;
  }
}

std::string TCvnNTService::ExePath() const {
  // A missing manager handle, as in an entry not filled by Refresh, or an unopenable service gives
  // "", but a failed configuration read still throws.
  if (!FhManager) return {};
  ScHandle service = ScOpenService(FhManager, FServiceName, SERVICE_ALL_ACCESS);
  if (!service) return {};
  return CutExePath(QueryConfig(service.get()).lpBinaryPathName);
}

TCvnNTServiceStartType TCvnNTService::StartType() const {
  if (!FhManager) return sstUndefined;
  ScHandle service = ScOpenService(FhManager, FServiceName, SERVICE_ALL_ACCESS);
  if (!service) return sstUndefined;
  switch (QueryConfig(service.get()).dwStartType) {
    case SERVICE_BOOT_START:
      return sstBoot;
    case SERVICE_SYSTEM_START:
      return sstSystem;
    case SERVICE_AUTO_START:
      return sstAuto;
    case SERVICE_DEMAND_START:
      return sstDemand;
    case SERVICE_DISABLED:
      return sstDisabled;
    default:
      return sstUndefined;
  }
}

bool TCvnNTService::ServiceStart(const std::string& aParam) const {
  if (!FhManager) return false;
  ScHandle service = ScOpenService(FhManager, FServiceName, SERVICE_ALL_ACCESS);
  if (!service) return false;
  std::vector<std::string> args;
  if (!aParam.empty()) args.push_back(aParam);
  // As StartServiceByName: a failed start call ends at once.
  if (!ScStartService(service.get(), args) && ScGetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
    return false;
  // The raw handle stays valid for the whole wait, since service lives until this function
  // returns.
  TScHandle* h = service.get();
  return WaitForServiceState([h](SERVICE_STATUS* st) { return ScQueryServiceStatus(h, st); },
                             SERVICE_RUNNING);
}

T_NTServices::~T_NTServices() { Clear(); }

void T_NTServices::Clear() {
  FServices.clear();
  // Entries go first, because they borrow the manager handle that is reset after them.
  FhManager.reset();
}

TCvnNTService* T_NTServices::GetServices(int index) const {
  // Valid indices run from 0 to Count() - 1; any other index throws, as does every index of an
  // empty catalogue.
  if (index < 0 || index >= Count()) {
    throw EArgumentOutOfRangeException("Argument out of range");
  }
  return FServices[static_cast<std::size_t>(index)].get();
}

void T_NTServices::SetServices(int index, std::unique_ptr<TCvnNTService> service) {
  if (index < 0 || index >= Count()) {
    throw EArgumentOutOfRangeException("Argument out of range");
  }
  FServices[static_cast<std::size_t>(index)] = std::move(service);
}

void T_NTServices::Refresh() {
  // Starting from empty means a manager that cannot be opened leaves no entries and no handle.
  Clear();
  FhManager = ScOpenSCManager("", "ServicesActive", SC_MANAGER_ALL_ACCESS);
  if (!FhManager) return;
  std::vector<ENUM_SERVICE_STATUS> buffer;
  std::uint32_t needed = 0, returned = 0, resume = 0;
  bool more = false;
  do {
    // The first call asks with size 0 and learns needed. While calls fail with ERROR_MORE_DATA,
    // the next call asks with the latest needed and resume carries the enumeration on. The entries
    // each call returns are appended.
    std::uint32_t size = needed;
    bool ok = ScEnumServicesStatus(FhManager.get(), SERVICE_WIN32 | SERVICE_INTERACTIVE_PROCESS,
                                   SERVICE_STATE_ALL, &buffer, size, &needed, &returned, &resume);
    more = !ok && ScGetLastError() == ERROR_MORE_DATA;
    if (returned > 0 && (ok || more)) {
      for (std::uint32_t i = 0; i < returned; ++i) {
        auto entry = std::make_unique<TCvnNTService>();
        entry->SethManager(FhManager.get());
        entry->SetServiceName(buffer[i].lpServiceName);
        entry->SetDisplayName(buffer[i].lpDisplayName);
        entry->SetServiceStatus(buffer[i].ServiceStatus);
        FServices.push_back(std::move(entry));
      }
    }
  } while (more);
}
