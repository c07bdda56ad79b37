// ClassicAgentDefaults: the values of the automatic configuration, taken
// from the classic agent's two files in a folder, the installed Firebird
// servers and the database, put into the record the window shows.
//
// LoadClassicAgentDefaults(folder, values, log) changes values in place (the
// record as the window holds it, texts as they stand), in this order:
// 1. AgentSettings.ini, when it is there ([General] ListenAddr, ListenPort,
//    read through the platform's profile reader): StdAgent.Host is the
//    address trimmed and in lower case, "127.0.0.1" for an empty one,
//    "0.0.0.0" and "localhost"; StdAgent.Port the port trimmed and in lower
//    case, "83" for an empty one.
// 2. Corvena.xml, when it is there and well-formed: the first child of the
//    root element named "Base" whose WasLast is "1" gives Database
//    (FilePath), Server ("127.0.0.1" when TypeConection is "Local", else
//    Server), Port ("3050" for "" and "0"), UserName ("sysdba" for ""),
//    Password ("quintavel" for ""). Names and values compare exactly; a
//    missing attribute reads as "". Without such an entry these keep what
//    they held.
// 3. Protocol "TCPIP", PageSize "8192", the three Service texts empty.
// 4. The client library search over FirebirdServicePaths()
//    (ClientLibrarySearch.h): VendorLib32, VendorLib64, CharacterSet.
// 5. ServerAddr "0.0.0.0", ServerPort "888"; a new GUID (Guid.h) when GUID
//    is empty (blanks count as empty).
// The lines of the GUI log go to log as the run goes. The outcome tells
// whether the classic agent, the database entry and a working library were
// all found; when not, Message names what failed, for the user. The caller
// shows that message and then logs kClassicAgentDefaultsDone.
//
// Errors outside a library's trial (the service list cannot be read, a
// search root cannot be listed, no random GUID) reach the caller; values
// keep what was changed before.
//
// Runs on the calling thread; rebuilds the process-wide connection pool (see
// ClientLibrarySearch.h). ClassicAgentFilesPresent only reads the folder.
#pragma once

#include <string>

#include "autoconfig/ClientLibrarySearch.h"
#include "settings/OxbrinSettings.h"

// The classic agent's files, expected in the program folder.
inline constexpr char kClassicAgentSettingsFile[] = "AgentSettings.ini";
inline constexpr char kClassicAgentDatabasesFile[] = "Corvena.xml";

// The last line of a run, logged by the caller after it has shown Message.
inline constexpr char kClassicAgentDefaultsDone[] =
    "Закончили загружать значения конфига по умолчанию";

// True when both classic agent files are in folder.
bool ClassicAgentFilesPresent(const std::string& folder);

struct TClassicAgentOutcome {
  bool Loaded = false;  // classic agent, database entry and library all found
  std::string Message;  // empty when Loaded
};

TClassicAgentOutcome LoadClassicAgentDefaults(const std::string& folder, TOxbrinSettings& values,
                                              const TAutoconfigLog& log);
