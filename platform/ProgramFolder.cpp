/*
 * Picks the program folder in order: a SetProgramFolder override read under g_mu, then a nonempty
 * OXBRIN_PROGRAM_DIR, then the executable's folder; the first two lose trailing slashes, a lone
 * "/" kept.
 */
#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/Utf8Path.h"

namespace platform {
namespace {
std::mutex g_mu;
// Empty means no override, so SetProgramFolder("") restores the default.
std::string g_override;
}  // namespace

std::string ExecutableBaseName() { return Utf8FromPath(PathFromUtf8(ExecutablePath()).stem()); }

std::string ProgramFolder() {
  {
    std::lock_guard lock(g_mu);
    if (!g_override.empty()) return g_override;
  }
  if (const char* env = std::getenv("OXBRIN_PROGRAM_DIR"); env && *env) {
    std::string s(env);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  return Utf8FromPath(PathFromUtf8(ExecutablePath()).parent_path());
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard lock(g_mu);
  g_override = folder;
  while (g_override.size() > 1 && g_override.back() == '/') g_override.pop_back();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder yields the bare name.
  if (folder.empty()) return name;
  // "dir/" + "x" gives "dir/x": no doubled separator.
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace platform
