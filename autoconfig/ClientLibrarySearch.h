// ClientLibrarySearch: finding a Firebird client library that this program
// can load and that reaches the configured database, below the folders of
// the installed Firebird servers.
//
// - ServiceExecutableFolder: a service executable's path up to and including
//   its last path separator, with every double quote removed; "" when the
//   path has no separator.
// - ClientLibrarySearchRoot: the first prefix of a folder, cut after a
//   separator, that contains "firebird" in any letter case; without one, the
//   whole folder followed by one more separator.
// - ListClientLibraries: every file named as the platform's client library
//   (platform/ClientLibraryName.h) in a root and all its subfolders: a
//   folder's own files first, by name, then each subfolder by name, depth
//   first. Links to folders are not followed, folders that may not be read
//   are passed over. Raises Exception when the root itself cannot be listed.
// - FindClientLibrary: for each service path in turn until a library is
//   found: empties both library fields of db, then tries every listed file.
//   One trial puts the file into db.VendorLib32, rebuilds the pool with db's
//   values (trimmed, no character set), borrows a connection and asks
//   CheckOnline; when it answers, the database's character set goes to
//   db.CharacterSet ("WIN1251" when it has none) and the search ends with
//   the file kept. A file that cannot be loaded, a server that does not
//   answer and a database that refuses are passed over with both library
//   fields emptied, each reason reported to the error log channel
//   (LogException). A search root that is the whole file system (a path
//   without a folder) is passed over as well. Lines go to log as the search
//   goes. Errors outside a trial (a root that cannot be listed, the pool
//   rebuild) reach the caller; db keeps what was changed so far.
//
// FindClientLibrary runs on the calling thread and rebuilds the process-wide
// connection pool for every trial; afterwards the pool keeps the parameters
// of the last file tried (with an empty character set). The other calls are
// pure or only read the file system.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/OxbrinSettings.h"

// Receives the lines of the GUI log channel, in order.
using TAutoconfigLog = std::function<void(const std::string&)>;

std::string ServiceExecutableFolder(const std::string& exe_path);
std::string ClientLibrarySearchRoot(const std::string& folder);
std::vector<std::string> ListClientLibraries(const std::string& root);

struct TClientLibrarySearch {
  bool Found = false;
  // "Не нашли нужные библиотеки fbclient.dll" when both library fields are
  // empty at the end; empty otherwise.
  std::string ErrorText;
};

TClientLibrarySearch FindClientLibrary(const std::vector<std::string>& service_paths,
                                       TDBConnectionSettings& db, const TAutoconfigLog& log);
