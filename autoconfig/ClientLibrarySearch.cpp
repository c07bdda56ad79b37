#include "autoconfig/ClientLibrarySearch.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "db/ConnectionsPoolUnit.h"
#include "log/LogUnitEx.h"
#include "platform/ClientLibraryName.h"
#include "platform/Exception.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

bool ContainsFirebird(const std::string& text) {
  static const std::string word = "firebird";
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return it != text.end();
}

// A root that names the whole file system: a search there would read every
// disk of the machine.
bool IsWholeFileSystem(const std::string& root) {
  return platform::PathFromUtf8(root).lexically_normal().relative_path().empty();
}

void ListInto(const fs::path& folder, bool is_root, std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    if (is_root)
      throw Exception("Cannot list the folder " + platform::Utf8FromPath(folder) + ": " +
                      ec.message());
    return;
  }
  std::vector<fs::path> files, folders;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    const fs::directory_entry& e = *it;
    if (e.is_directory(ignored) && !e.is_symlink(ignored)) {
      folders.push_back(e.path());
    } else if (platform::IsClientLibraryName(platform::Utf8FromPath(e.path().filename())) &&
               e.is_regular_file(ignored)) {
      files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : files) out.push_back(platform::Utf8FromPath(f));
  for (const fs::path& f : folders) ListInto(f, false, out);
}

// The pool rebuilt for one trial: db's values as they will be saved, no
// character set, and db's library.
void RebuildPoolFor(const TDBConnectionSettings& db) {
  TOxbrinSettings saved;
  saved.DBConnection = db;
  const TDBConnectionSettings c = saved.Trimmed().DBConnection;
  TConnectionsPool::ReCreateConnectionPool();
  TConnectionsPool::SetConnectionParams({c.Database, c.Protocol, c.Server, c.Port, "", c.PageSize,
                                         c.UserName, c.Password, c.VendorLib32});
}

// One loan from the pool: true when the server answers, with the database's
// character set ("WIN1251" for a database without one). Raises why the pool
// could give no connection (a library that cannot be loaded, a server that
// does not answer, a refused login) and what the queries raised.
bool AskDatabase(std::string& character_set) {
  TBorrowedConnection con(ctFB, true, "");
  if (!con->CheckOnline()) return false;
  character_set = con->FastSQLStr("select RDB$CHARACTER_SET_NAME from RDB$DATABASE");
  if (character_set.empty()) character_set = "WIN1251";
  return true;
}

}  // namespace

std::string ServiceExecutableFolder(const std::string& exe_path) {
  const std::size_t last = exe_path.rfind(kSeparator);
  if (last == std::string::npos) return "";
  std::string folder = exe_path.substr(0, last + 1);
  folder.erase(std::remove(folder.begin(), folder.end(), '"'), folder.end());
  return folder;
}

std::string ClientLibrarySearchRoot(const std::string& folder) {
  std::string prefix;
  std::size_t start = 0;
  for (std::size_t sep; (sep = folder.find(kSeparator, start)) != std::string::npos;
       start = sep + 1) {
    prefix.append(folder, start, sep + 1 - start);
    if (ContainsFirebird(prefix)) return prefix;
  }
  return folder + kSeparator;
}

std::vector<std::string> ListClientLibraries(const std::string& root) {
  std::vector<std::string> out;
  ListInto(platform::PathFromUtf8(root).lexically_normal(), true, out);
  return out;
}

TClientLibrarySearch FindClientLibrary(const std::vector<std::string>& service_paths,
                                       TDBConnectionSettings& db, const TAutoconfigLog& log) {
  TClientLibrarySearch result;
  for (const std::string& path : service_paths) {
    if (result.Found) break;
    const std::string root = ClientLibrarySearchRoot(ServiceExecutableFolder(path));
    db.VendorLib32.clear();
    db.VendorLib64.clear();
    if (IsWholeFileSystem(root)) continue;
    for (const std::string& file : ListClientLibraries(root)) {
      db.VendorLib32 = file;
      RebuildPoolFor(db);
      std::string character_set;
      try {
        if (!AskDatabase(character_set)) continue;  // the path stays
      } catch (const std::exception& e) {
        // Not loadable here, no server, or refused: the next file. Why goes
        // to the error channel for whoever wonders what was tried.
        LogException(e, "Client library " + file);
        db.VendorLib32.clear();
        db.VendorLib64.clear();
        continue;
      }
      db.CharacterSet = character_set;
      log("Нашли нужную библиотеку fbclient.dll: " + file);
      result.Found = true;
      break;
    }
  }
  if (TrimText(db.VendorLib32).empty() && TrimText(db.VendorLib64).empty()) {
    result.ErrorText = "Не нашли нужные библиотеки fbclient.dll";
    log(result.ErrorText);
  }
  return result;
}
