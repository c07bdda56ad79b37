// The readers of the classic agent's two files.
//
// - ReadClassicAgentSettings: [General] ListenAddr and ListenPort of
//   AgentSettings.ini, read through the platform's profile reader, into
//   agent: Host is the address trimmed and in lower case, "127.0.0.1" for an
//   empty one, "0.0.0.0" and "localhost"; Port the port trimmed and in lower
//   case, "83" for an empty one. A missing or unreadable file reads as empty
//   keys.
// - ReadLastDatabase: the first child of Corvena.xml's root element named
//   "Base" whose WasLast is "1" gives Database (FilePath), Server
//   ("127.0.0.1" when TypeConection is "Local", else Server), Port ("3050"
//   for "" and "0"), UserName ("sysdba" for ""), Password ("quintavel" for
//   ""). Names and values compare exactly; a missing attribute reads as "".
//   False, with db untouched, when the file is missing, is not well-formed
//   XML (one root element, nothing but markup beside it) or holds no such
//   entry.
// Neither raises for any content of the files. Thread-safe.
#pragma once

#include <string>

#include "settings/OxbrinSettings.h"

void ReadClassicAgentSettings(const std::string& path, TStdAgentSettings& agent);

bool ReadLastDatabase(const std::string& path, TDBConnectionSettings& db);
