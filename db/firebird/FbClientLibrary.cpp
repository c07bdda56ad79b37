/*
 * Loads the Firebird client library at most once per file name and hands out its master interface.
 * Successful loads are kept in a process-wide map guarded by one mutex. Lookup, load and insert
 * all happen under that lock, so two threads asking for the same file load it once. A failed load
 * frees its handle and records nothing.
 */
#include "db/firebird/FbClientLibrary.h"

#include <firebird/Interface.h>

#include <map>
#include <mutex>

#include "db/Driver.h"
#include "platform/ClientLibraryName.h"
#include "platform/SharedLibrary.h"

namespace db::firebird {

const char* const kDefaultClientLibrary = platform::DefaultFbClientLibrary();

namespace {
std::mutex g_mu;
std::map<std::string, Firebird::IMaster*>& Loaded() {
  static std::map<std::string, Firebird::IMaster*> loaded;
  return loaded;
}
}  // namespace

Firebird::IMaster* LoadFbClient(const std::string& path) {
  // The key is the resolved file name, so an empty path and the default file's own name share one
  // entry.
  const std::string file = path.empty() ? kDefaultClientLibrary : path;
  std::lock_guard lock(g_mu);
  auto it = Loaded().find(file);
  if (it != Loaded().end()) return it->second;

  std::string why;
  void* handle = platform::LoadSharedLibrary(file, &why);
  if (!handle) {
    throw EClientLibraryError("Cannot load client library \"" + file + "\": " + why);
  }
  // Declared by the client's header, with its calling convention
  // (__stdcall for 32-bit Windows).
  using TGetMaster = decltype(&Firebird::fb_get_master_interface);
  auto get_master =
      reinterpret_cast<TGetMaster>(platform::FindSymbol(handle, "fb_get_master_interface", &why));
  Firebird::IMaster* master = get_master ? get_master() : nullptr;
  if (!master) {
    platform::FreeSharedLibrary(handle);
    throw EClientLibraryError(
        "Cannot load client library \"" + file + "\": it is not a Firebird client library (" +
        (get_master ? std::string("fb_get_master_interface returned nothing") : why) + ")");
  }
  Loaded()[file] = master;
  return master;
}

}  // namespace db::firebird
