// TBenchServer: a private Firebird server in a temporary folder with one
// database, for the benchmarks that measure against a real server. Started
// through scripts/firebird-server.sh (its path compiled in as
// OXBRIN_FB_SCRIPT by the bench's CMakeLists.txt), stopped and removed with
// everything in it when the object goes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

struct TBenchServer {
  std::string dir;
  int port = 0;
  std::string user = "SYSDBA";
  std::string password;
  std::string database;  // dir + "/<name>.fdb"

  static int Script(const std::string& args) {
    const std::string cmd = "bash '" OXBRIN_FB_SCRIPT "' " + args + " >/dev/null";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // schema: the script the database is made with; empty for the project's
  // schema of the main database.
  TBenchServer(const std::string& name, const std::string& schema) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / ("oxbrin-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    if (Script("start '" + dir + "'") != 0) throw std::runtime_error("the server did not start");
    std::ifstream env(dir + "/server.env");
    std::string line;
    while (std::getline(env, line)) {
      if (line.rfind("FB_PORT=", 0) == 0) port = std::atoi(line.c_str() + 8);
      if (line.rfind("FB_PASSWORD=", 0) == 0) password = line.substr(12);
    }
    database = dir + "/" + name + ".fdb";
    if (Script("create-db '" + dir + "' '" + database + "'" +
               (schema.empty() ? "" : " '" + schema + "'")) != 0)
      throw std::runtime_error("the database could not be created");
  }
  ~TBenchServer() {
    Script("stop '" + dir + "'");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;
};
