/*
 * Loads a MariaDB client library by file name at run time and keeps its table of bound calls in a
 * process-wide map, one entry per file, guarded by one mutex. LoadMySqlClient returns the cached
 * table when there is one. Otherwise it opens the library, binds each required call through Bind,
 * and runs the library's init call before storing the table. A library that lacks a call or fails
 * to initialise is freed again, and the load raises EClientLibraryError with the file name and the
 * reason. The map is never destroyed, so a returned reference stays usable until the process ends.
 */
#include "db/mysql/MySqlClientLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#include "db/Driver.h"
#include "platform/ClientLibraryName.h"
#include "platform/SharedLibrary.h"

namespace db::mysql {

const char* const kDefaultClientLibrary = platform::DefaultMariaDbClientLibrary();

namespace {

// Held for the whole of a load, so two threads asking for the same file load it only once.
std::mutex g_mu;
std::map<std::string, std::unique_ptr<TMySqlClient>>& Loaded() {
  static auto* loaded = new std::map<std::string, std::unique_ptr<TMySqlClient>>;
  return *loaded;  // never destroyed: connections may close during exit
}

// Fills one entry of the table; false (with the reason in *error) when the
// library lacks the call.
template <typename F>
bool Bind(void* handle, const char* name, F& slot, std::string* error) {
  // The slot's own type is the cast target, so each call keeps its declared signature; when the
  // symbol is missing, the slot stays null and *error holds the reason.
  slot = reinterpret_cast<F>(platform::FindSymbol(handle, name, error));
  return slot != nullptr;
}

}  // namespace

const TMySqlClient& LoadMySqlClient(const std::string& name) {
  // The cache key is the resolved name, so an empty name and the default's name share one entry,
  // while two spellings of one path load twice.
  const std::string file = name.empty() ? kDefaultClientLibrary : name;
  std::lock_guard lock(g_mu);
  auto it = Loaded().find(file);
  if (it != Loaded().end()) return *it->second;

  const std::string prefix = "Cannot load client library \"" + file + "\": ";
  std::string why;
  void* handle = platform::LoadSharedLibrary(file, &why);
  if (!handle) throw EClientLibraryError(prefix + why);

  auto api = std::make_unique<TMySqlClient>();
  decltype(&::mysql_server_init) library_init = nullptr;
  // The && chain stops at the first missing call, so why names only that call. library_init is not
  // kept in the table.
  const bool complete = Bind(handle, "mysql_server_init", library_init, &why) &&
                        Bind(handle, "mysql_init", api->init, &why) &&
                        Bind(handle, "mysql_options", api->options, &why) &&
                        Bind(handle, "mysql_real_connect", api->real_connect, &why) &&
                        Bind(handle, "mysql_close", api->close, &why) &&
                        Bind(handle, "mysql_error", api->error, &why) &&
                        Bind(handle, "mysql_errno", api->errno_, &why) &&
                        Bind(handle, "mysql_ping", api->ping, &why) &&
                        Bind(handle, "mysql_real_query", api->real_query, &why) &&
                        Bind(handle, "mysql_real_escape_string", api->real_escape_string, &why) &&
                        Bind(handle, "mysql_store_result", api->store_result, &why) &&
                        Bind(handle, "mysql_free_result", api->free_result, &why) &&
                        Bind(handle, "mysql_field_count", api->field_count, &why) &&
                        Bind(handle, "mysql_affected_rows", api->affected_rows, &why) &&
                        Bind(handle, "mysql_num_fields", api->num_fields, &why) &&
                        Bind(handle, "mysql_fetch_fields", api->fetch_fields, &why) &&
                        Bind(handle, "mysql_fetch_row", api->fetch_row, &why) &&
                        Bind(handle, "mysql_fetch_lengths", api->fetch_lengths, &why) &&
                        Bind(handle, "mariadb_get_charset_by_nr", api->get_charset_by_nr, &why);
  if (!complete) {
    platform::FreeSharedLibrary(handle);
    throw EClientLibraryError(prefix + "it is not a MariaDB client library (" + why + ")");
  }
  // Once per process, before the first session: mysql_init would otherwise
  // do it on whichever thread connects first, which is not thread-safe.
  if (library_init(0, nullptr, nullptr) != 0) {
    platform::FreeSharedLibrary(handle);
    throw EClientLibraryError(prefix + "the library could not be initialised");
  }
  // The table is stored only after every check has passed, so a failed load leaves no entry and
  // the next call tries again.
  return *(Loaded()[file] = std::move(api));
}

}  // namespace db::mysql
