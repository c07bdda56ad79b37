// The client library search: folders and roots of service paths, the order
// files are listed in, and the search itself over services registered with
// oxbrin-sc, with real library files against the fixture's server.
#include <gtest/gtest.h>

#include "autoconfig/AutoconfigTestSupport.h"
#include "autoconfig/ClientLibrarySearch.h"
#include "db/ConnectionsPoolUnit.h"
#include "service/ServiceWork.h"

namespace {

TEST(ClientLibrarySearch, FolderAndSearchRootOfAServicePath) {
  const struct {
    const char* exe_path;
    const char* folder;
    const char* root;
  } cases[] = {
      {"/opt/firebird/bin/fbserver", "/opt/firebird/bin/", "/opt/firebird/"},
      {"\"/opt/Firebird 3/bin/firebird\"", "/opt/Firebird 3/bin/", "/opt/Firebird 3/"},
      {"/srv/fb/FireBird_3_0/bin/x", "/srv/fb/FireBird_3_0/bin/", "/srv/fb/FireBird_3_0/"},
      {"/firebird", "/", "//"},  // the name of the executable is no folder
      {"/usr/sbin/firebird", "/usr/sbin/", "/usr/sbin//"},
      {"/a/\"b\"/c", "/a/b/", "/a/b//"},
      {"fbserver", "", "/"},
      {"", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServiceExecutableFolder(c.exe_path), c.folder) << c.exe_path;
    EXPECT_EQ(ClientLibrarySearchRoot(c.folder), c.root) << c.exe_path;
  }
}

// A folder's own files by name first, then each subfolder by name, depth
// first; only files with the library's name; links to folders not followed.
TEST(ClientLibrarySearch, ListingOrder) {
  TempDir dir;
  const std::string r = dir / "fb";
  for (const char* f :
       {"libfbclient.so.2", "libfbclient.so", "b/libfbclient.so", "a/deeper/libfbclient.so.3.0.11",
        "a/libfbclient.so.2", "a/libfbclient.so2", "a/xlibfbclient.so", "a/fbclient.dll",
        "a/libfbclient.so.9/libfbclient.so"}) {
    std::filesystem::create_directories(std::filesystem::path(r + "/" + f).parent_path());
    WriteFileBytes(r + "/" + f, "x");
  }
  std::filesystem::create_directory_symlink(r, r + "/a/loop");
  std::filesystem::create_symlink(r + "/libfbclient.so", r + "/b/libfbclient.so.1");
  EXPECT_EQ(ListClientLibraries(r + "/"), (std::vector<std::string>{
                                              r + "/libfbclient.so",
                                              r + "/libfbclient.so.2",
                                              r + "/a/libfbclient.so.2",
                                              r + "/a/deeper/libfbclient.so.3.0.11",
                                              r + "/a/libfbclient.so.9/libfbclient.so",
                                              r + "/b/libfbclient.so",
                                              r + "/b/libfbclient.so.1",
                                          }));
  try {
    ListClientLibraries(dir / "missing/");
    ADD_FAILURE() << "a missing root must raise";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot list the folder " + (dir / "missing")),
              std::string::npos)
        << e.what();
  }
}

class ClientLibrarySearchOnServer : public ::testing::Test {
 protected:
  void TearDown() override {
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams({});
  }

  // The connection settings of the test database with earlier values in the
  // fields the search fills.
  TDBConnectionSettings Settings(const std::string& password = "") const {
    const TTestServer& s = SharedTestServer();
    return {db_.Path(), "TCPIP", s.Host, std::to_string(s.Port),
            "stale",    "8192",  s.User, password.empty() ? s.Password : password,
            "old32",    "old64"};
  }

  TClientLibrarySearch Find(TDBConnectionSettings& db) {
    return FindClientLibrary(FirebirdServicePaths(), db,
                             [this](const std::string& line) { log_.push_back(line); });
  }

  TScopedRegistry reg_;
  TTestDatabase db_{SharedTestServer(), false};
  std::vector<std::string> log_;
};

// Of two Firebird servers the first holds no usable library; in the second a
// file with the library's name that is none comes first and is passed over,
// and a working copy in a subfolder is found. A server of another name is
// not searched.
TEST_F(ClientLibrarySearchOnServer, PassesOverWhatCannotLoadAndKeepsTheWorkingLibrary) {
  TFirebirdFolder other, first, second;
  other.AddClientLibrary("libfbclient.so.2");
  RegisterService("AnotherServer", other.Path("bin/firebird"));
  first.AddTextFile("lib/libfbclient.so.2", "");
  first.Register("FirebirdServerA");
  second.AddTextFile("libfbclient.so");
  const std::string good = second.AddClientLibrary("lib/libfbclient.so.2");
  second.Register("FirebirdServerB");

  TDBConnectionSettings db = Settings();
  const TClientLibrarySearch result = Find(db);
  EXPECT_TRUE(result.Found);
  EXPECT_EQ(result.ErrorText, "");
  EXPECT_EQ(db.VendorLib32, good);
  EXPECT_EQ(db.VendorLib64, "");
  EXPECT_EQ(db.CharacterSet, "UTF8");
  EXPECT_EQ(log_, std::vector<std::string>{"Нашли нужную библиотеку fbclient.dll: " + good});
  // The pool keeps the last library tried, without a character set.
  const TMyConnectionParams pool = TConnectionsPool::ConnectionParams();
  EXPECT_EQ(pool.VendorLib, good);
  EXPECT_EQ(pool.CharacterSet, "");
  EXPECT_EQ(pool.PageSize, "8192");
}

// Libraries that load but reach no database (a refused login) are passed
// over too; with nothing found both library fields end empty.
TEST_F(ClientLibrarySearchOnServer, ARefusedLoginFindsNothing) {
  TFirebirdFolder fb;
  fb.AddClientLibrary("libfbclient.so.2");
  fb.Register("FirebirdServer");
  TDBConnectionSettings db = Settings("wrong password");
  const TClientLibrarySearch result = Find(db);
  EXPECT_FALSE(result.Found);
  EXPECT_EQ(db.VendorLib32, "");
  EXPECT_EQ(db.VendorLib64, "");
  EXPECT_EQ(db.CharacterSet, "stale");
  EXPECT_EQ(result.ErrorText, "Не нашли нужные библиотеки fbclient.dll");
  EXPECT_EQ(log_, std::vector<std::string>{"Не нашли нужные библиотеки fbclient.dll"});
}

// Without a Firebird service the library fields keep what they held; the
// error text names the missing library only when both are empty.
TEST_F(ClientLibrarySearchOnServer, NoFirebirdService) {
  RegisterService("OxbrinService", "/opt/oxbrin/Oxbrin");
  const struct {
    const char* lib32;
    const char* lib64;
    const char* error;
  } cases[] = {
      {"", "", "Не нашли нужные библиотеки fbclient.dll"},
      {"/lib/fb.so", "", ""},
      {"", "/lib64/fb.so", ""},
  };
  for (const auto& c : cases) {
    log_.clear();
    TDBConnectionSettings db = Settings();
    db.VendorLib32 = c.lib32;
    db.VendorLib64 = c.lib64;
    const TClientLibrarySearch result = Find(db);
    EXPECT_FALSE(result.Found);
    EXPECT_EQ(result.ErrorText, c.error);
    EXPECT_EQ(db.VendorLib32, c.lib32);
    EXPECT_EQ(db.VendorLib64, c.lib64);
    EXPECT_EQ(log_.size(), std::string(c.error).empty() ? 0u : 1u);
  }
}

// A service without a folder in its path is passed over instead of searching
// the whole file system; a service whose folder is gone ends the search with
// an error naming the folder.
TEST_F(ClientLibrarySearchOnServer, ServicesWithoutAUsableFolder) {
  RegisterService("FirebirdBare", "fbserver");
  TDBConnectionSettings db = Settings();
  EXPECT_FALSE(Find(db).Found);
  EXPECT_EQ(db.VendorLib32, "");

  TempDir gone;
  RegisterService("FirebirdGone", gone / "Firebird/bin/firebird");
  try {
    Find(db);
    ADD_FAILURE() << "a missing search root must raise";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(gone / "Firebird"), std::string::npos) << e.what();
  }
}

}  // namespace
