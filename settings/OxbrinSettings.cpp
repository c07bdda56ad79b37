/*
 * Loads and saves the agent's settings file, one section per part of the record, and can load the
 * database connection alone over pool defaults. The key lists in ForEachKey and
 * ForEachConnectionKey are shared by the read, write and trim visitors. Each visitor is an
 * overload set for string and bool fields, so a key added to a list is read, trimmed and written
 * alike.
 */
#include "settings/OxbrinSettings.h"

#include <utility>

#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

namespace {

const char* const kHTTPServer = "HTTPServer";
const char* const kStdAgent = "StdAgent";
const char* const kDBConnection = "DBConnection";
const char* const kService = "Service";

// Hands every key of the DBConnection section to visit(section, key, field),
// in the file's order.
template <class Connection, class Visit>
void ForEachConnectionKey(Connection& c, Visit&& visit) {
  // LoadPoolConnection also uses this list on its own, so the DBConnection keys have the same
  // names and order in both.
  visit(kDBConnection, "Database", c.Database);
  visit(kDBConnection, "Protocol", c.Protocol);
  visit(kDBConnection, "Server", c.Server);
  visit(kDBConnection, "Port", c.Port);
  visit(kDBConnection, "CharacterSet", c.CharacterSet);
  visit(kDBConnection, "PageSize", c.PageSize);
  visit(kDBConnection, "UserName", c.UserName);
  visit(kDBConnection, "Password", c.Password);
  visit(kDBConnection, "VendorLib32", c.VendorLib32);
  visit(kDBConnection, "VendorLib64", c.VendorLib64);
}

// Hands every key of the file to visit(section, key, field), in the order
// Save writes them; field is a std::string or a bool of the record.
template <class Settings, class Visit>
void ForEachKey(Settings& s, Visit&& visit) {
  visit(kHTTPServer, "ServerAddr", s.HTTPServer.ServerAddr);
  visit(kHTTPServer, "ServerPort", s.HTTPServer.ServerPort);
  visit(kHTTPServer, "GUID", s.HTTPServer.GUID);
  visit(kHTTPServer, "UseCorvenaSSH", s.HTTPServer.UseCorvenaSSH);
  visit(kHTTPServer, "Debuglog", s.HTTPServer.Debuglog);
  visit(kHTTPServer, "OxDifAddr", s.HTTPServer.OxDifAddr);
  visit(kHTTPServer, "OxDifPort", s.HTTPServer.OxDifPort);
  visit(kStdAgent, "Host", s.StdAgent.Host);
  visit(kStdAgent, "Port", s.StdAgent.Port);
  ForEachConnectionKey(s.DBConnection, visit);
  visit(kService, "ServiceName", s.Service.ServiceName);
  visit(kService, "ServiceDisplayName", s.Service.ServiceDisplayName);
  visit(kService, "ServiceDescription", s.Service.ServiceDescription);
}

bool IsBlankOrControl(char c) {
  auto u = static_cast<unsigned char>(c);
  // DEL counts as well, unlike in TrimBlanks of the service names.
  return u <= 0x20 || u == 0x7F;
}

}  // namespace

std::string SettingsFilePath() {
  return platform::JoinPath(platform::ProgramFolder(), kSettingsFileName);
}

std::string TrimText(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(s[b])) ++b;
  while (e > b && IsBlankOrControl(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Each field starts at its default, which a missing key keeps.
TOxbrinSettings TOxbrinSettings::Load(const std::string& path) {
  const platform::TProfileFile ini(path);
  TOxbrinSettings s;
  struct {
    const platform::TProfileFile& ini;
    void operator()(const char* section, const char* key, std::string& v) const {
      // Strings read are trimmed with TrimText; bools are taken as read.
      v = TrimText(ini.ReadString(section, key, v));
    }
    void operator()(const char* section, const char* key, bool& v) const {
      v = ini.ReadBool(section, key, v);
    }
  } read{ini};
  ForEachKey(s, read);
  return s;
}

void TOxbrinSettings::Save(const std::string& path) const {
  platform::TProfileFile ini(path);
  // The file always receives trimmed texts, while this record stays as it is.
  TOxbrinSettings s = Trimmed();
  // With UseCorvenaSSH, OxDifAddr and OxDifPort are written as empty keys rather than left
  // untouched.
  if (s.HTTPServer.UseCorvenaSSH) {
    // The own external address belongs to the own-address mode only.
    s.HTTPServer.OxDifAddr.clear();
    s.HTTPServer.OxDifPort.clear();
  }
  struct {
    platform::TProfileFile& ini;
    void operator()(const char* section, const char* key, const std::string& v) const {
      ini.WriteString(section, key, v);
    }
    void operator()(const char* section, const char* key, bool v) const {
      ini.WriteBool(section, key, v);
    }
  } write{ini};
  // std::as_const makes each field const, which selects the overloads taking a const string
  // reference and a bool by value.
  ForEachKey(std::as_const(s), write);
}

TOxbrinSettings TOxbrinSettings::Trimmed() const {
  TOxbrinSettings s = *this;
  struct {
    void operator()(const char*, const char*, std::string& v) const { v = TrimText(v); }
    // Bools stay as they are; this overload only keeps the visitor complete for ForEachKey.
    void operator()(const char*, const char*, bool) const {}
  } trim;
  ForEachKey(s, trim);
  return s;
}

const TDBConnectionSettings& PoolConnectionDefaults() {
  // A function-local static is built once, on the first call, and thread-safely since C++11.
  static const TDBConnectionSettings defaults{
      .Database = "",
      .Protocol = kDefaultDatabaseProtocol,
      .Server = kLocalHostAddress,
      .Port = kDefaultDatabasePort,
      .CharacterSet = "UTF8",
      .PageSize = "16384",
      .UserName = "SYSDBA",
      .Password = kDefaultDatabasePassword,
      .VendorLib32 = "",
      .VendorLib64 = "",
  };
  return defaults;
}

TDBConnectionSettings LoadPoolConnection(const std::string& path) {
  const platform::TProfileFile ini(path);
  TDBConnectionSettings c = PoolConnectionDefaults();
  ForEachConnectionKey(c, [&ini](const char* section, const char* key, std::string& v) {
    // Unlike Load, values are not trimmed; keys absent from the file keep the pool defaults.
    v = ini.ReadString(section, key, v);
  });
  return c;
}
