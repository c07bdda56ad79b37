// ScmStore: the registry folder's paths, names and run-time records, shared
// by the manager side and the service side of the Linux backend.
//
// Internal to platform/scm. All functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scm/ScmTypes.h"
#include "platform/scm/posix/ScmRecord.h"

namespace platform::scm {

class TScHandle {
 public:
  bool is_manager = false;
  std::uint32_t access = 0;
  std::string folder;
  std::string name;  // the registered spelling (service handles)
  std::string key;   // the name in lower case: the records' file name
};

namespace detail {

// Sets the calling thread's last error; returns false.
bool Fail(std::uint32_t code);
void SetLastErrorCode(std::uint32_t code);
std::uint32_t LastErrorCode();

std::string RegistryFolder();
// Not empty, "." or "..", no control character, "/" or "\\", and at most 249
// bytes, so that every registry file of the service fits a file name.
bool ValidServiceName(const std::string& name);
std::string KeyOf(const std::string& name);
std::string ConfigPath(const std::string& folder, const std::string& key);
std::string StatePath(const std::string& folder, const std::string& key);
std::string ControlPath(const std::string& folder, const std::string& key);

// The status a run-time record stands for: a recorded process that has died
// (or whose pid another process now has) reads as stopped. No record at
// all reads as stopped too.
SERVICE_STATUS EffectiveStatus(const TRecord* state);
// Reads <key>.state; false when there is none.
bool ReadState(const std::string& folder, const std::string& key, TRecord* state);

}  // namespace detail
}  // namespace platform::scm
