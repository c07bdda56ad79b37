/*
 * Fills the settings record the window shows from the classic agent's two files in a folder, then
 * sets fixed database and HTTP values, runs the client library search and reports which of its
 * three parts failed. The agent and database readers run before the search, and protocol and page
 * size are set before it too, so that each trial connects with the values just read. No failure
 * stops a later step: every step runs, and only the outcome records what was missing.
 */
#include "autoconfig/ClassicAgentDefaults.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "autoconfig/ClassicAgentFiles.h"
#include "autoconfig/Guid.h"
#include "platform/ProgramFolder.h"
#include "service/ServiceWork.h"

namespace {

bool FileThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Joins the message so far, two line feeds and text, trimmed at both ends.
void Append(std::string& message, const std::string& text) {
  // On the first call the message is empty, so the trim drops the leading line feeds: "" + "\n\n"
  // + "A" gives "A".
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
    ReadClassicAgentSettings(agent_file, values.StdAgent);
    log("Загрузили параметры подключения к классическому агенту");
    agent_loaded = true;
  }

  bool database_loaded = false;
  const std::string databases_file = platform::JoinPath(folder, kClassicAgentDatabasesFile);
  // ReadLastDatabase runs only when the file exists; when it returns false, DBConnection keeps the
  // fields it held, and the library search below tries those.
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
  // A GUID already held, even one with blanks around it, is kept; only an empty or all-blank one
  // is replaced.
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
  // Each failed part adds its own paragraph in this fixed order, so a run where all three fail
  // gives three paragraphs separated by blank lines.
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
