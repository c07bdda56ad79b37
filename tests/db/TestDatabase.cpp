/*
 * Gives tests real Firebird databases on private servers that a shell script starts and stops.
 * Each server's host, port, user, password and pid come from a KEY=VALUE file, server.env, in its
 * state folder. The shared server's file is read once per process, while TOwnTestServer makes a
 * temporary folder, starts its own server there and rereads the file after every start.
 * TTestDatabase creates a uniquely named database file under the server's folder, can run the
 * schema through a TTestConnection, and drops the database when destroyed. THookRecorder routes
 * DBDebugHook into a mutex-guarded list of lines while it lives.
 */
#include "db/TestDatabase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "db/firebird/FbDriver.h"

namespace {

// A set, non-empty environment variable wins; otherwise the folder compiled in as
// OXBRIN_FB_STATE_DIR is used.
std::string StateDirDefault() {
  if (const char* env = std::getenv("OXBRIN_FB_STATE_DIR"); env && *env) return env;
  return OXBRIN_FB_STATE_DIR;
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string, not an
// error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Turns every byte that is not a letter or digit into '_' and keeps at most 60 characters, so
// "Suite_Case/1" becomes "Suite_Case_1".
std::string SafeName(std::string s) {
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s.substr(0, 60);
}

}  // namespace

// Only the first '=' splits a line, so a value may itself contain '='. Lines without '=' and
// unknown keys are skipped, a repeated key keeps its last value, and missing keys keep
// TTestServer's defaults.
TTestServer ReadTestServer(const std::string& state_dir) {
  std::ifstream in(state_dir + "/server.env");
  if (!in)
    throw std::runtime_error("No private Firebird server: " + state_dir +
                             "/server.env is missing (run the tests through ctest, whose "
                             "fixture starts it, or scripts/firebird-server.sh start " +
                             state_dir + ")");
  TTestServer s;
  s.StateDir = state_dir;
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "FB_HOST") s.Host = v;
    // atoi gives 0 for text that is no number, which the check below then refuses.
    if (k == "FB_PORT") s.Port = std::atoi(v.c_str());
    if (k == "FB_USER") s.User = v;
    if (k == "FB_PASSWORD") s.Password = v;
    if (k == "FB_ROOT") s.Root = v;
    if (k == "FB_PID") s.Pid = std::atoi(v.c_str());
  }
  if (s.Port <= 0 || s.Password.empty())
    throw std::runtime_error(state_dir + "/server.env is incomplete");
  return s;
}

const TTestServer& SharedTestServer() {
  // If reading throws, the static stays uninitialised and the next call reads the file again.
  static const TTestServer server = ReadTestServer(StateDirDefault());
  return server;
}

int RunServerScript(const std::string& args) {
  const std::string cmd = "bash '" + std::string(OXBRIN_FB_SCRIPT) + "' " + args + " >/dev/null";
  const int rc = std::system(cmd.c_str());
  // A normal exit yields the script's exit code; a shell killed by a signal, or one that could not
  // run, yields -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string SchemaFile() { return OXBRIN_SCHEMA_FILE; }

// ---- TOwnTestServer ----

TOwnTestServer::TOwnTestServer() {
  // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "oxbrin-fb-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  // server_ is still default here, so Port is 0 and the script chooses the port.
  Start();
}

TOwnTestServer::~TOwnTestServer() {
  // Thaw comes first so that a frozen server can be ended. Failures are ignored and errors are
  // caught, so the destructor never throws.
  Thaw();
  RunServerScript("kill '" + dir_ + "'");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TOwnTestServer::Start() {
  // After the first start the port read from server.env is passed back, so a restart listens where
  // existing connection parameters point.
  const std::string port = server_.Port ? " " + std::to_string(server_.Port) : "";
  if (RunServerScript("start '" + dir_ + "'" + port) != 0)
    throw std::runtime_error("the test's own Firebird server did not start in " + dir_);
  // Reread after every start because the pid changes, and on the first start the port is learned
  // here.
  server_ = ReadTestServer(dir_);
}

void TOwnTestServer::Kill() {
  if (RunServerScript("kill '" + dir_ + "'") != 0)
    throw std::runtime_error("the test's own Firebird server did not end");
}

void TOwnTestServer::Freeze() {
  // Needs the pid from server.env. SIGSTOP suspends the process without closing its sockets.
  if (server_.Pid <= 0 || ::kill(server_.Pid, SIGSTOP) != 0)
    throw std::runtime_error("the test's own Firebird server could not be stopped");
}

void TOwnTestServer::Thaw() {
  // The result is not checked, so the destructor can call this whether or not the server is
  // frozen.
  if (server_.Pid > 0) ::kill(server_.Pid, SIGCONT);
}

void TOwnTestServer::Stop() {
  if (RunServerScript("stop '" + dir_ + "'") != 0)
    throw std::runtime_error("the test's own Firebird server did not end");
}

// ---- TTestConnection ----

void TTestConnection::Open(const db::TConnectParams& p) {
  // All options are set before Connect. The transactions are made only after it and bound to this
  // connection. The read-only one becomes DefaultTransaction, so statements that name no
  // transaction use it. UseUnicode is set only for UTF8.
  FCon = std::make_unique<TUniConnection>();
  FCon->ProviderName = "InterBase";
  FCon->Username = p.UserName;
  FCon->Password = p.Password;
  FCon->SpecificOptions["Charset"] = p.CharacterSet;
  if (p.CharacterSet == "UTF8") FCon->SpecificOptions["UseUnicode"] = "True";
  FCon->Port = p.Port;
  FCon->SpecificOptions["Protocol"] = p.Protocol;
  FCon->Server = p.Server;
  FCon->Database = p.Database;
  FCon->SpecificOptions["ClientLibrary"] = p.ClientLibrary;
  FCon->AutoCommit = false;
  FCon->Connect();
  FRdTr = std::make_unique<TUniTransaction>(FCon.get(), db::TTrSlot::Read);
  FRdTr->ReadOnly = true;
  FRdTr->IsolationLevel = db::TIsolationLevel::ReadCommitted;
  FCon->DefaultTransaction = FRdTr.get();
  FUpTr = std::make_unique<TUniTransaction>(FCon.get(), db::TTrSlot::Update);
  FUpTr->ReadOnly = false;
  FUpTr->IsolationLevel = db::TIsolationLevel::ReadCommitted;
}

// ---- THookRecorder ----

namespace {
// The hook is given a free function, so the lines live here; the mutex guards against hook calls
// from other threads.
std::mutex g_hook_mu;
std::vector<std::string> g_hook_lines;
void RecordHookLine(const std::string& text) {
  std::lock_guard lock(g_hook_mu);
  g_hook_lines.push_back(text);
}
}  // namespace

THookRecorder::THookRecorder() {
  // Discards lines left by an earlier recorder before the hook points here. The destructor sets
  // the hook to null, not to its previous value.
  Clear();
  DBDebugHook = &RecordHookLine;
}

THookRecorder::~THookRecorder() { DBDebugHook = nullptr; }

std::vector<std::string> THookRecorder::Lines() const {
  std::lock_guard lock(g_hook_mu);
  // Returns a copy taken under the lock, so the caller may read it while lines keep arriving.
  return g_hook_lines;
}

void THookRecorder::Clear() {
  std::lock_guard lock(g_hook_mu);
  g_hook_lines.clear();
}

// ---- TTestDatabase ----

TTestDatabase::TTestDatabase(const TTestServer& server, bool with_schema) : server_(server) {
  // The process-wide counter, the pid and the test name together make the file name unique, e.g.
  // "ConnectionsPool_X_4711_0.fdb", across databases of one test and across processes sharing the
  // folder.
  static std::atomic<int> counter{0};
  std::string test = "db";
  // Outside a running test, such as in SetUpTestSuite, there is no test info and the name falls
  // back to "db".
  if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    test = SafeName(std::string(info->test_suite_name()) + "_" + info->name());
  const std::string folder = server_.StateDir + "/dbs";
  std::filesystem::create_directories(folder);
  path_ = folder + "/" + test + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) +
          ".fdb";
  // Removes a leftover file of the same name so creation does not fail on it.
  std::filesystem::remove(path_);
  db::firebird::FbCreateDatabase(Params(), 8192, false);
  if (with_schema) {
    // The connection is committed and then closed when c leaves scope, before the constructor
    // returns.
    auto c = Connect();
    c->ExecuteSQLScript(ReadText(SchemaFile()));
    c->Commit();
  }
}

TTestDatabase::~TTestDatabase() {
  // A failed drop becomes a non-fatal test failure rather than an exception from a destructor, and
  // the file is then removed directly.
  try {
    db::firebird::FbDropDatabase(Params());
  } catch (const std::exception& e) {
    ADD_FAILURE() << "dropping " << path_ << ": " << e.what();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

// Protocol is always TCP; ClientLibrary is not set, so it keeps TConnectParams' default.
db::TConnectParams TTestDatabase::Params(const std::string& charset) const {
  db::TConnectParams p;
  p.Server = server_.Host;
  p.Port = server_.Port;
  p.Database = path_;
  p.UserName = server_.User;
  p.Password = server_.Password;
  p.CharacterSet = charset;
  p.Protocol = "TCP";
  return p;
}

std::unique_ptr<TTestConnection> TTestDatabase::Connect(const std::string& charset) const {
  auto c = std::make_unique<TTestConnection>(ctFB);
  c->Open(Params(charset));
  return c;
}
