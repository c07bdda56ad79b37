#include "autoconfig/ClassicAgentDefaults.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "autoconfig/Guid.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "service/ServiceWork.h"

namespace {

bool FileThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string LowerTrimmed(const std::string& s) {
  std::string t = TrimText(s);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// The classic agent's listening address and port, as this agent reaches it.
void ReadClassicAgent(const std::string& path, TStdAgentSettings& agent) {
  const platform::TProfileFile ini(path);
  const std::string address = LowerTrimmed(ini.ReadString("General", "ListenAddr", ""));
  agent.Host = address.empty() || address == "0.0.0.0" || address == "localhost"
                   ? std::string(kLocalHostAddress)
                   : address;
  const std::string port = LowerTrimmed(ini.ReadString("General", "ListenPort", ""));
  agent.Port = port.empty() ? "83" : port;
}

// A document that is not well-formed XML (one root element, nothing but
// markup beside it) counts as not loaded. Parsed as a fragment, text beside
// the root shows as a node instead of being dropped.
bool LoadXml(const std::string& path, pugi::xml_document& doc) {
  if (!doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_fragment)) return false;
  int elements = 0;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_element) ++elements;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return false;
  }
  return elements == 1;
}

// The database the classic agent used last: true when Corvena.xml holds it.
bool ReadLastDatabase(const std::string& path, TDBConnectionSettings& db) {
  pugi::xml_document doc;
  if (!LoadXml(path, doc)) return false;
  for (pugi::xml_node base : doc.document_element().children()) {
    if (base.type() != pugi::node_element || std::string(base.name()) != "Base" ||
        std::string(base.attribute("WasLast").value()) != "1") {
      continue;
    }
    auto attr = [&base](const char* name) { return std::string(base.attribute(name).value()); };
    db.Database = attr("FilePath");
    db.Server = attr("TypeConection") == "Local" ? std::string(kLocalHostAddress) : attr("Server");
    const std::string port = attr("Port");
    db.Port = port.empty() || port == "0" ? std::string(kDefaultDatabasePort) : port;
    db.UserName = attr("Username").empty() ? std::string("sysdba") : attr("Username");
    db.Password =
        attr("Password").empty() ? std::string(kDefaultDatabasePassword) : attr("Password");
    return true;
  }
  return false;
}

// Joins the message so far, two line feeds and text, trimmed at both ends.
void Append(std::string& message, const std::string& text) {
  message = TrimText(message + "\n\n" + text);
}

}  // namespace

bool ClassicAgentFilesPresent(const std::string& folder) {
  return FileThere(platform::JoinPath(folder, kClassicAgentDatabasesFile)) &&
         FileThere(platform::JoinPath(folder, kClassicAgentSettingsFile));
}

TClassicAgentOutcome LoadClassicAgentDefaults(const std::string& folder, TOxbrinSettings& values,
                                              const TAutoconfigLog& log) {
  log("Начинаем загружать значения конфига по умолчанию");

  bool agent_loaded = false;
  const std::string agent_file = platform::JoinPath(folder, kClassicAgentSettingsFile);
  if (FileThere(agent_file)) {
    ReadClassicAgent(agent_file, values.StdAgent);
    log("Загрузили параметры подключения к классическому агенту");
    agent_loaded = true;
  }

  bool database_loaded = false;
  const std::string databases_file = platform::JoinPath(folder, kClassicAgentDatabasesFile);
  if (FileThere(databases_file) && ReadLastDatabase(databases_file, values.DBConnection)) {
    log("Загрузили параметры базы данных по умолчанию");
    database_loaded = true;
  }

  values.DBConnection.Protocol = kDefaultDatabaseProtocol;
  values.DBConnection.PageSize = "8192";
  values.Service = {};

  const TClientLibrarySearch library =
      FindClientLibrary(FirebirdServicePaths(), values.DBConnection, log);

  values.HTTPServer.ServerAddr = "0.0.0.0";
  values.HTTPServer.ServerPort = "888";
  if (TrimText(values.HTTPServer.GUID).empty()) {
    values.HTTPServer.GUID = NewGuidText();
    log("Сгенерировали уникальный GUID:" + values.HTTPServer.GUID);
  }

  TClassicAgentOutcome outcome;
  if (agent_loaded && database_loaded && library.Found) {
    log("Успешно загрузили все необходимые настройки!");
    outcome.Loaded = true;
    return outcome;
  }
  if (!agent_loaded)
    Append(outcome.Message, "Не удалось установить параметры подключения к классическому агенту");
  if (!database_loaded)
    Append(outcome.Message, "Не удалось установить параметры подключения базе данных");
  if (!library.Found) {
    Append(outcome.Message,
           "Не удалось подключиться к базе данных, текст ошибки: " + library.ErrorText);
  }
  return outcome;
}
