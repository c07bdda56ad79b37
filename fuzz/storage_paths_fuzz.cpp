// The local storage's identifier and sub-name checks: whatever identifier
// and sub name a caller passes, nothing is looked up or written outside the
// storage folder. A path the storage names is the storage folder, one
// folder and one file; no part of it is empty, "." or "..", holds a colon
// (a drive or stream on Windows) or consists of dots and blanks only (which
// Windows reads as "." or ".."). A sub-file lands beside its file.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "platform/Exception.h"
#include "platform/ProgramFolder.h"
#include "storage/LocalStorage.h"
#include "storage/StoragePaths.h"

namespace {

namespace fs = std::filesystem;

std::string g_root;     // the storage folder, with its separator
std::string g_base_id;  // a stored file the sub names are tried on

bool SafePart(const std::string& part) {
  if (part.empty() || part.find(':') != std::string::npos || part.find('\0') != std::string::npos)
    return false;
  return part.find_first_not_of(". ") != std::string::npos;
}

// path is g_root + folder + separator + file, each part safe.
void CheckInside(const std::string& path) {
  FUZZ_CHECK(path.compare(0, g_root.size(), g_root) == 0);
  const std::string rest = path.substr(g_root.size());
  const std::size_t sep = rest.find_first_of("/\\");
  FUZZ_CHECK(sep != std::string::npos);
  const std::string folder = rest.substr(0, sep), file = rest.substr(sep + 1);
  FUZZ_CHECK(file.find_first_of("/\\") == std::string::npos);
  FUZZ_CHECK(SafePart(folder) && SafePart(file));
}

// Nothing but the storage folder below the fuzz folder, and in the storage
// folder only folders, and no file but the stored one (a failed save leaves
// no temporary file behind).
void CheckTree() {
  for (const auto& e : fs::directory_iterator(FuzzFolder()))
    FUZZ_CHECK(e.path().filename() == "LocalStorage");
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(g_root)) {
    const std::string rel = fs::relative(e.path(), g_root).string();
    if (e.is_directory()) {
      FUZZ_CHECK(rel.find('/') == std::string::npos);
    } else {
      FUZZ_CHECK(rel == g_base_id.substr(0, 2) + "/" + g_base_id);
      ++files;
    }
  }
  FUZZ_CHECK(files == 1);
}

void Setup() {
  platform::SetProgramFolder(FuzzFolder());
  TLocalStorage::SetFlushWrites(false);
  TLocalStorage::Initialize("%AgentPath%", 0, false, "");
  g_root = FuzzFolder() + "/LocalStorage/";
  g_base_id = TLocalStorage::Save(storage::TBytes{'x'});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  FuzzedDataProvider in(data, size);
  const std::string id = in.ConsumeRandomLengthString(64);
  const std::string sub = in.ConsumeRemainingBytesAsString();

  std::string name;
  try {
    TLocalStorage::ExistsFileName(id, name);
  } catch (const Exception&) {
  }
  if (!name.empty()) CheckInside(name);
  FUZZ_CHECK(name.empty() == !storage::IsSafeFileId(id));

  try {
    TLocalStorage::SaveSub(g_base_id, sub, storage::TBytes{'s'});
    FUZZ_CHECK(TLocalStorage::ExistsSub(g_base_id, sub, name));
    CheckInside(name);
    FUZZ_CHECK(fs::path(name).parent_path() == fs::path(g_root + g_base_id.substr(0, 2)));
    fs::remove(name);
  } catch (const Exception&) {
  }
  try {
    TLocalStorage::ExistsSub(id, sub, name);
  } catch (const Exception&) {
  }
  if (!name.empty()) CheckInside(name);
  CheckTree();
  return 0;
}
