#include "db/firebird/FbClientLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "db/Driver.h"

namespace Firebird {
class IMaster;
}

namespace db::firebird {

const char* const kDefaultClientLibrary = "libfbclient.so.2";

namespace {
std::mutex g_mu;
std::map<std::string, Firebird::IMaster*>& Loaded() {
  static std::map<std::string, Firebird::IMaster*> loaded;
  return loaded;
}
}  // namespace

Firebird::IMaster* LoadFbClient(const std::string& path) {
  const std::string file = path.empty() ? kDefaultClientLibrary : path;
  std::lock_guard lock(g_mu);
  auto it = Loaded().find(file);
  if (it != Loaded().end()) return it->second;

  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw EClientLibraryError("Cannot load client library \"" + file +
                              "\": " + (why ? why : "unknown reason"));
  }
  using TGetMaster = Firebird::IMaster* (*)();
  dlerror();
  auto get_master = reinterpret_cast<TGetMaster>(dlsym(handle, "fb_get_master_interface"));
  // The loader's text lives only until its next call (dlclose included).
  const char* err = dlerror();
  const std::string why = err ? err : "";
  Firebird::IMaster* master = get_master && why.empty() ? get_master() : nullptr;
  if (!master) {
    dlclose(handle);
    throw EClientLibraryError(
        "Cannot load client library \"" + file + "\": it is not a Firebird client library (" +
        (why.empty() ? "fb_get_master_interface returned nothing" : why) + ")");
  }
  Loaded()[file] = master;
  return master;
}

}  // namespace db::firebird
