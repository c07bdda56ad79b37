// OxbrinSettings: the one record of Oxbrin.ini, the agent's settings file,
// with its reader and writer. Every section, key, default and reading rule
// of that file is spelled here and nowhere else.
//
// The file (SettingsFilePath(): the program folder + "Oxbrin.ini") holds,
// in the order Save writes them:
//   [HTTPServer]   ServerAddr, ServerPort, GUID, UseCorvenaSSH, Debuglog,
//                  OxDifAddr, OxDifPort
//   [StdAgent]     Host, Port
//   [DBConnection] Database, Protocol, Server, Port, CharacterSet, PageSize,
//                  UserName, Password, VendorLib32, VendorLib64
//   [Service]      ServiceName, ServiceDisplayName, ServiceDescription
// UseCorvenaSSH and Debuglog are Booleans ("1"/"0"); everything else is
// text, ports and page sizes included, never converted to numbers here.
//
// What the calls promise:
// - Load: every key of the file; each text trimmed with TrimText. A missing
//   key (or file) reads as the record's default: empty text, UseCorvenaSSH
//   true, Debuglog false. A key present with an empty value reads empty.
// - LoadPoolConnection: the DBConnection section as the connection pool
//   takes it: values as the profile reader returns them (not trimmed), and
//   the pool defaults (PoolConnectionDefaults) for missing keys.
// - Save: writes every key in the order above, key by key, each text
//   trimmed; OxDifAddr and OxDifPort are written empty while UseCorvenaSSH
//   is true. Keys of the file this record does not know stay as they are. A
//   write that fails raises EProfileWrite ("Unable to write to <path>");
//   the keys written before it stay written.
// - Every call opens the file, does its work and closes it; nothing is
//   cached.
//
// Thread-safety: the record is a plain value; the calls are as thread-safe
// as platform::TProfileFile.
#pragma once

#include <string>
#include <string_view>

// The settings file's name in the program folder, and its full path.
inline constexpr char kSettingsFileName[] = "Oxbrin.ini";
std::string SettingsFilePath();

// Values the settings and the automatic configuration share: the address of
// this machine, the database server's usual port and the database password
// that the agent's installations use unless told otherwise.
inline constexpr char kLocalHostAddress[] = "127.0.0.1";
inline constexpr char kDefaultDatabasePort[] = "3050";
inline constexpr char kDefaultDatabasePassword[] = "quintavel";
inline constexpr char kDefaultDatabaseProtocol[] = "TCPIP";

// s without blanks and control characters (bytes 0x00..0x20 and 0x7F) at both
// ends; inner text is kept. UTF-8 safe: multi-byte sequences never contain
// those bytes.
std::string TrimText(std::string_view s);

struct THTTPServerSettings {
  std::string ServerAddr;  // local address the agent listens on
  std::string ServerPort;  // local port of the agent
  std::string GUID;        // server identifier of the tunnel mode
  bool UseCorvenaSSH = true;
  bool Debuglog = false;
  std::string OxDifAddr;  // own external address
  std::string OxDifPort;  // own external port
  bool operator==(const THTTPServerSettings&) const = default;
};

struct TStdAgentSettings {
  std::string Host;  // address of the classic agent
  std::string Port;  // its port
  bool operator==(const TStdAgentSettings&) const = default;
};

struct TDBConnectionSettings {
  std::string Database;  // database file path on the server
  std::string Protocol;
  std::string Server;
  std::string Port;
  std::string CharacterSet;
  std::string PageSize;
  std::string UserName;
  std::string Password;     // stored in plain text
  std::string VendorLib32;  // the client library the pool loads
  std::string VendorLib64;  // kept for the service
  bool operator==(const TDBConnectionSettings&) const = default;
};

struct TServiceSettings {
  std::string ServiceName;         // the user's part of the service's key name
  std::string ServiceDisplayName;  // the user's part of its displayed name
  std::string ServiceDescription;
  bool operator==(const TServiceSettings&) const = default;
};

struct TOxbrinSettings {
  THTTPServerSettings HTTPServer;
  TStdAgentSettings StdAgent;
  TDBConnectionSettings DBConnection;
  TServiceSettings Service;
  bool operator==(const TOxbrinSettings&) const = default;

  static TOxbrinSettings Load(const std::string& path = SettingsFilePath());
  void Save(const std::string& path = SettingsFilePath()) const;
  // This record with every text trimmed, as Save writes it.
  TOxbrinSettings Trimmed() const;
};

// The values the pool uses for keys missing from the DBConnection section:
// Protocol "TCPIP", Server "127.0.0.1", Port "3050", CharacterSet "UTF8",
// PageSize "16384", UserName "SYSDBA", Password "quintavel"; Database and
// both client libraries empty.
const TDBConnectionSettings& PoolConnectionDefaults();
TDBConnectionSettings LoadPoolConnection(const std::string& path = SettingsFilePath());
