// LoadClassicAgentDefaults: the classic agent's two files, the fixed values,
// the GUID, the outcome's message, and a whole run against the fixture's
// server.
#include <gtest/gtest.h>

#include <regex>

#include "autoconfig/AutoconfigTestSupport.h"
#include "autoconfig/ClassicAgentDefaults.h"
#include "autoconfig/Guid.h"
#include "db/ConnectionsPoolUnit.h"

namespace {

// The outcome's message when no client library is known: the connect error text followed by the
// library search's error.
const std::string kNoLibrary =
    "Не удалось подключиться к базе данных, текст ошибки: Не нашли нужные библиотеки fbclient.dll";
const std::string kNoAgent = "Не удалось установить параметры подключения к классическому агенту";
const std::string kNoDatabase = "Не удалось установить параметры подключения базе данных";

class ClassicAgentDefaults : public ::testing::Test {
 protected:
  // Runs that search for a library change the shared pool's parameters, so the pool is rebuilt and
  // emptied after each test.
  void TearDown() override {
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams({});
  }

  // Both files are removed first so that nothing from an earlier case survives; nullptr means that
  // file is absent.
  void Files(const char* agent_ini, const char* xml) {
    std::filesystem::remove(dir_ / kClassicAgentSettingsFile);
    std::filesystem::remove(dir_ / kClassicAgentDatabasesFile);
    if (agent_ini) WriteFileBytes(dir_ / kClassicAgentSettingsFile, agent_ini);
    if (xml) WriteFileBytes(dir_ / kClassicAgentDatabasesFile, xml);
  }

  TClassicAgentOutcome Run(TOxbrinSettings& values) {
    // Cleared so Logged sees only this run's lines.
    log_.clear();
    return LoadClassicAgentDefaults(dir_.path(), values,
                                    [this](const std::string& line) { log_.push_back(line); });
  }

  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  // Values as a window would hold them before a run.
  static TOxbrinSettings Before() {
    // Every field holds a distinct non-default value, so the tests can tell what a run changes
    // from what it keeps.
    TOxbrinSettings v;
    v.HTTPServer = {"10.0.0.1", "9000", "", false, true, "ext", "1"};
    v.StdAgent = {"old-host", "old-port"};
    v.DBConnection = {"old.fdb", "TCP",    "old-server", "1111",       "KOI8R",
                      "4096",    "oldusr", "oldpw",      "/old/32.so", "/old/64.so"};
    v.Service = {"shop", "Shop display", "Shop description"};
    return v;
  }

  TScopedRegistry reg_;  // no Firebird service unless a test registers one
  TempDir dir_;
  std::unique_ptr<TTestDatabase> db_;  // dropped after TearDown has emptied the pool
  std::vector<std::string> log_;
};

TEST_F(ClassicAgentDefaults, ClassicAgentAddressAndPort) {
  const struct {
    const char* ini;  // nullptr: no AgentSettings.ini
    const char* host;
    const char* port;
  } cases[] = {
      {"[General]\nListenAddr=LOCALHOST\nListenPort= 8080 \n", "127.0.0.1", "8080"},
      {"[general]\nlistenaddr=192.168.0.5\n", "192.168.0.5", "83"},
      {"[General]\nListenAddr= Agent.Example.COM\t\nListenPort=ABC\n", "agent.example.com", "abc"},
      {"[General]\nListenAddr=0.0.0.0\nListenPort=\n", "127.0.0.1", "83"},
      {"[Other]\nListenAddr=10.1.1.1\n", "127.0.0.1", "83"},
      {"", "127.0.0.1", "83"},
      {nullptr, "old-host", "old-port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(no file)");
    Files(c.ini, nullptr);
    TOxbrinSettings v = Before();
    const TClassicAgentOutcome outcome = Run(v);
    EXPECT_EQ(v.StdAgent.Host, c.host);
    EXPECT_EQ(v.StdAgent.Port, c.port);
    // The loaded line appears whenever the file exists, even when it is empty; the agent failure
    // message appears only when it does not.
    EXPECT_EQ(Logged("Загрузили параметры подключения к классическому агенту"), c.ini != nullptr);
    EXPECT_EQ(outcome.Message.find(kNoAgent) != std::string::npos, c.ini == nullptr);
  }
}

TEST_F(ClassicAgentDefaults, DatabaseEntryOfCorvenaXml) {
  const TDBConnectionSettings old = Before().DBConnection;
  // Copies the old settings and replaces only the five fields an entry supplies.
  auto with = [&old](const char* path, const char* server, const char* port, const char* user,
                     const char* password) {
    TDBConnectionSettings d = old;
    d.Database = path;
    d.Server = server;
    d.Port = port;
    d.UserName = user;
    d.Password = password;
    return d;
  };
  const struct {
    const char* name;
    std::string xml;  // empty: no Corvena.xml
    TDBConnectionSettings expected;
  } cases[] = {
      {"the second entry was used last",
       CorvenaXml("<Base WasLast=\"0\" FilePath=\"first.fdb\" Server=\"s1\" Port=\"1\"/>"
                  "<Base WasLast=\"1\" FilePath=\"C:\\Базы\\main.fdb\" TypeConection=\"Remote\" "
                  "Server=\"db.example\" Port=\"3051\" Username=\"U\" Password=\"P\"/>"
                  "<Base WasLast=\"1\" FilePath=\"third.fdb\"/>"),
       with("C:\\Базы\\main.fdb", "db.example", "3051", "U", "P")},
      {"local entry, defaults for empty attributes",
       CorvenaXml("<Base WasLast=\"1\" FilePath=\"/db/x.fdb\" TypeConection=\"Local\" "
                  "Server=\"ignored\" Port=\"0\" Username=\"\"/>",
                  "AnyRoot"),
       with("/db/x.fdb", "127.0.0.1", "3050", "sysdba", "quintavel")},
      {"local in small letters is remote, an empty port is 3050",
       CorvenaXml("<Base WasLast=\"1\" TypeConection=\"local\" Server=\"srv\" Port=\"\"/>"),
       with("", "srv", "3050", "sysdba", "quintavel")},
      {"no entry used last",
       CorvenaXml("<Base WasLast=\"0\" FilePath=\"a\"/><Base FilePath=\"b\"/>"
                  "<base WasLast=\"1\" FilePath=\"c\"/><Base WasLast=\"yes\"/>"
                  "<Group><Base WasLast=\"1\" FilePath=\"nested\"/></Group>"),
       old},
      {"not well-formed: unclosed", "<Bases><Base WasLast=\"1\" FilePath=\"x.fdb\"/>", old},
      {"not well-formed: two roots",
       "<Bases><Base WasLast=\"1\" FilePath=\"x.fdb\"/></Bases><More/>", old},
      {"not well-formed: text beside the root",
       "<Bases><Base WasLast=\"1\" FilePath=\"x.fdb\"/></Bases>trailing", old},
      {"empty file", " ", old},
      {"no file", "", old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The agent file is always present so that only the database part varies.
    Files(kAgentSettingsIni.c_str(), c.xml.empty() ? nullptr : c.xml.c_str());
    TOxbrinSettings v = Before();
    const TClassicAgentOutcome outcome = Run(v);
    TDBConnectionSettings expected = c.expected;
    // The library fields keep their old non-empty values, since no Firebird service is registered,
    // so no search replaces them.
    expected.Protocol = "TCPIP";  // fixed values of every run
    expected.PageSize = "8192";
    EXPECT_EQ(v.DBConnection, expected);
    // An entry was loaded exactly when the expected settings differ from the old ones.
    const bool loaded = !(c.expected == old);
    EXPECT_EQ(Logged("Загрузили параметры базы данных по умолчанию"), loaded);
    EXPECT_EQ(outcome.Message.find(kNoDatabase) != std::string::npos, !loaded);
  }
}

// Every run sets the fixed values and a GUID when none is set; the message
// lists what failed, joined by two line feeds.
TEST_F(ClassicAgentDefaults, FixedValuesGuidAndMessage) {
  // With no files and both library fields empty, all three failures are reported, in the order
  // agent, database, library.
  Files(nullptr, nullptr);
  TOxbrinSettings v = Before();
  v.DBConnection.VendorLib32 = "";
  v.DBConnection.VendorLib64 = "";
  TClassicAgentOutcome outcome = Run(v);
  EXPECT_FALSE(outcome.Loaded);
  EXPECT_EQ(outcome.Message, kNoAgent + "\n\n" + kNoDatabase + "\n\n" + kNoLibrary);
  // Uppercase hex in the 8-4-4-4-12 layout, with 4 as the version digit and 8, 9, A or B leading
  // the fourth group.
  EXPECT_TRUE(std::regex_match(v.HTTPServer.GUID,
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}")))
      << v.HTTPServer.GUID;
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Начинаем загружать значения конфига по умолчанию",
                      "Не нашли нужные библиотеки fbclient.dll",
                      "Сгенерировали уникальный GUID:" + v.HTTPServer.GUID,
                  }));
  // Only the fixed values and the GUID changed.
  TOxbrinSettings expected = Before();
  expected.HTTPServer.ServerAddr = "0.0.0.0";
  expected.HTTPServer.ServerPort = "888";
  expected.HTTPServer.GUID = v.HTTPServer.GUID;
  expected.DBConnection.Protocol = "TCPIP";
  expected.DBConnection.PageSize = "8192";
  expected.DBConnection.VendorLib32 = "";
  expected.DBConnection.VendorLib64 = "";
  expected.Service = {};
  EXPECT_EQ(v, expected);

  // A GUID already there stays; blanks are no GUID.
  const std::string kept = v.HTTPServer.GUID;
  Files(kAgentSettingsIni.c_str(), nullptr);
  outcome = Run(v);
  EXPECT_EQ(v.HTTPServer.GUID, kept);
  EXPECT_EQ(outcome.Message, kNoDatabase + "\n\n" + kNoLibrary);
  EXPECT_FALSE(Logged("Сгенерировали уникальный GUID:" + kept));
  // A GUID of only blanks counts as none, so a new 36-character one replaces it.
  v.HTTPServer.GUID = " \t";
  Run(v);
  EXPECT_NE(v.HTTPServer.GUID, kept);
  EXPECT_EQ(v.HTTPServer.GUID.size(), 36u);

  // The library error text is empty while a library field is set; the
  // message then ends with the colon.
  v.DBConnection.VendorLib32 = "";
  v.DBConnection.VendorLib64 = "/x/64.so";
  Files(kAgentSettingsIni.c_str(),
        CorvenaXml("<Base WasLast=\"1\" FilePath=\"/db/x.fdb\"/>").c_str());
  // Both files now load and the library field stays set, so only the connect failure, with its
  // empty error text, remains.
  outcome = Run(v);
  EXPECT_EQ(outcome.Message, "Не удалось подключиться к базе данных, текст ошибки:");
  EXPECT_NE(NewGuidText(), NewGuidText());
}

// The whole run on a machine with the classic agent's files, a Firebird
// server's service whose folder holds the client library, and the database.
TEST_F(ClassicAgentDefaults, EverythingFound) {
  // A real database on the fixture's server, whose entry the generated Corvena.xml names as used
  // last.
  db_ = std::make_unique<TTestDatabase>(SharedTestServer(), false);
  const TTestDatabase& db = *db_;
  TFirebirdFolder fb;
  const std::string lib = fb.AddClientLibrary("lib/libfbclient.so.2");
  // The folder is registered as the Firebird server's service, so the library search looks in it
  // and finds the copied library.
  fb.Register("FirebirdServerDefaultInstance");
  Files(kAgentSettingsIni.c_str(), CorvenaXml(BaseOf(SharedTestServer(), db.Path())).c_str());

  TOxbrinSettings v = Before();
  v.HTTPServer.GUID = "";
  const TClassicAgentOutcome outcome = Run(v);
  EXPECT_TRUE(outcome.Loaded);
  EXPECT_EQ(outcome.Message, "");

  const TTestServer& s = SharedTestServer();
  TOxbrinSettings expected = Before();
  expected.HTTPServer.ServerAddr = "0.0.0.0";
  expected.HTTPServer.ServerPort = "888";
  expected.HTTPServer.GUID = v.HTTPServer.GUID;
  expected.StdAgent = {"127.0.0.1", "8083"};
  // A found library sets VendorLib32, empties VendorLib64 and sets the character set to UTF8.
  expected.DBConnection = {db.Path(), "TCPIP", s.Host, std::to_string(s.Port),
                           "UTF8",    "8192",  s.User, s.Password,
                           lib,       ""};
  expected.Service = {};
  EXPECT_EQ(v, expected);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Начинаем загружать значения конфига по умолчанию",
                      "Загрузили параметры подключения к классическому агенту",
                      "Загрузили параметры базы данных по умолчанию",
                      "Нашли нужную библиотеку fbclient.dll: " + lib,
                      "Сгенерировали уникальный GUID:" + v.HTTPServer.GUID,
                      "Успешно загрузили все необходимые настройки!",
                  }));
}

TEST_F(ClassicAgentDefaults, FilesPresent) {
  // Both files must exist as regular files; either one alone, or a folder under a file's name, is
  // not enough.
  EXPECT_FALSE(ClassicAgentFilesPresent(dir_.path()));
  Files(kAgentSettingsIni.c_str(), nullptr);
  EXPECT_FALSE(ClassicAgentFilesPresent(dir_.path()));
  std::filesystem::create_directory(dir_ / kClassicAgentDatabasesFile);  // a folder is no file
  EXPECT_FALSE(ClassicAgentFilesPresent(dir_.path()));
  std::filesystem::remove(dir_ / kClassicAgentDatabasesFile);
  Files(nullptr, "<Bases/>");
  EXPECT_FALSE(ClassicAgentFilesPresent(dir_.path()));
  Files(kAgentSettingsIni.c_str(), "<Bases/>");
  EXPECT_TRUE(ClassicAgentFilesPresent(dir_.path()));
}

}  // namespace
