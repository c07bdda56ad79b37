// ScmRecord: the text records of the service registry and their files.
//
// A record is a set of "Key=Value" lines; values escape backslash, CR and LF
// ("\\", "\r", "\n"), so any text fits on one line. WriteFileAtomic writes a
// temporary file in the target's folder and puts it over the target with
// TryReplaceFile, so readers see either the old or the new file, whole.
// TRegistryLock holds flock() on a lock file for its lifetime; it excludes
// other threads and processes that take the same lock (each holder opens its
// own descriptor).
//
// Internal to platform/scm. All functions are thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace platform::scm::detail {

using TRecord = std::map<std::string, std::string>;

std::string FormatRecord(const TRecord& record);
TRecord ParseRecord(const std::string& text);

// The largest file read as a record.
inline constexpr std::size_t kMaxRecordFileBytes = 1024 * 1024;

// Reads a whole regular file; false when it cannot be opened, is no
// regular file (a FIFO, a device or a folder named like a record is none)
// or is larger than kMaxRecordFileBytes.
bool ReadWholeFile(const std::string& path, std::string* text);
// Reads and parses a record file; false as ReadWholeFile.
bool ReadRecordFile(const std::string& path, TRecord* record);
// Writes text to path through a temporary file and TryReplaceFile; 0 or
// the system's error number.
// With durable set the data is synced before the rename.
int WriteFileAtomic(const std::string& path, const std::string& text, bool durable);

std::string Get(const TRecord& r, const std::string& key, const std::string& def = "");
std::uint32_t GetU32(const TRecord& r, const std::string& key, std::uint32_t def = 0);
std::uint64_t GetU64(const TRecord& r, const std::string& key, std::uint64_t def = 0);

class TRegistryLock {
 public:
  // Locks <folder>/.lock, creating it; ok() is false when that fails.
  explicit TRegistryLock(const std::string& folder);
  ~TRegistryLock();
  TRegistryLock(const TRegistryLock&) = delete;
  TRegistryLock& operator=(const TRegistryLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::scm::detail
