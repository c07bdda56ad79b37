// Support of the automatic configuration's tests: a Firebird server's folder
// registered as a service with oxbrin-sc, and the classic agent's two files.
//
// Needs OXBRIN_SC_PATH and OXBRIN_AGENT_PATH (the programs) and a
// TScopedRegistry alive while the folder's service is used.
#pragma once

#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "db/TestDatabase.h"
#include "service/ScmTestSupport.h"

// Registers a service with any binary path.
inline void RegisterService(const std::string& name, const std::string& bin) {
  TRunResult r = RunCommand(Quote(OXBRIN_SC_PATH) + " create " + name + " " + Quote(bin) + " 2>&1");
  if (r.exit_code != 0) throw std::runtime_error("oxbrin-sc create: " + r.out);
}

// The client library this machine's Firebird client package installs.
inline const std::string kSystemClientLibrary = "/lib/x86_64-linux-gnu/libfbclient.so.2";

// A folder laid out as an installed Firebird server ("<tmp>/Firebird_3_0"
// with bin/firebird); files are added below it by their relative paths.
class TFirebirdFolder {
 public:
  TFirebirdFolder() { std::filesystem::create_directories(root_ + "/bin"); }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }

  // A file with text in it (not a library, whatever its name).
  std::string AddTextFile(const std::string& rel, const std::string& text = "not a library\n") {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    WriteFileBytes(Path(rel), text);
    return Path(rel);
  }
  // A real copy of the client library.
  std::string AddClientLibrary(const std::string& rel) {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::filesystem::copy_file(kSystemClientLibrary, Path(rel));
    return Path(rel);
  }
  // Registers the server's service with oxbrin-sc: its binary path, quoted
  // and with a switch, points into this folder.
  void Register(const std::string& service_name) const {
    RegisterService(service_name, "\"" + Path("bin/firebird") + "\" -s");
  }

 private:
  TempDir dir_;
  std::string root_ = dir_ / "Firebird_3_0";
};

// One Base entry of Corvena.xml, attributes as given (raw XML text).
inline std::string CorvenaXml(const std::string& bases, const std::string& root = "Bases") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + bases + "</" + root +
         ">\n";
}

// The Base entry of a database on a test server, used last.
inline std::string BaseOf(const TTestServer& server, const std::string& path,
                          const std::string& password = "") {
  return "  <Base Name=\"main\" WasLast=\"1\" FilePath=\"" + path +
         "\" TypeConection=\"Remote\" Server=\"" + server.Host + "\" Port=\"" +
         std::to_string(server.Port) + "\" Username=\"" + server.User + "\" Password=\"" +
         (password.empty() ? server.Password : password) + "\"/>\n";
}

inline const std::string kAgentSettingsIni =
    "[General]\r\nListenAddr=0.0.0.0\r\nListenPort=8083\r\n";
