// A client library file that is no Firebird client library: the error names
// the file and the loader's reason.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TempDir.h"
#include "db/TestDatabase.h"

namespace {

// Opens the test database over TCP with the given ClientLibrary option and returns the load
// error's text, or "connected"; any other exception escapes and fails the calling test.
std::string ConnectWithLibrary(const TTestDatabase& db, const std::string& library) {
  TUniConnection con;
  con.ProviderName = "InterBase";
  con.Server = "127.0.0.1";
  const db::TConnectParams p = db.Params();
  con.Port = p.Port;
  con.Database = p.Database;
  con.Username = p.UserName;
  con.Password = p.Password;
  con.SpecificOptions["Protocol"] = "TCP";
  con.SpecificOptions["ClientLibrary"] = library;
  try {
    con.Connect();
  } catch (const EClientLibraryError& e) {
    // A library that failed to load must leave the connection closed.
    EXPECT_FALSE(con.Connected());
    return e.what();
  }
  return "connected";
}

TEST(ClientLibrary, FilesThatAreNoClientLibraryAreNamedWithTheReason) {
  TTestDatabase db;
  TempDir dir;
  WriteFileBytes(dir / "empty.so", "");
  WriteFileBytes(dir / "text.so", std::string(200, 'x'));
  // A file named like the Windows client library is still refused for its header, as its case
  // below expects.
  WriteFileBytes(dir / "fbclient.dll", std::string("MZ\x90\0", 4) + std::string(400, '\0'));
  std::filesystem::create_directory(dir / "folder.so");
  struct TCase {
    std::string file;
    const char* reason;
  } cases[] = {
      {dir / "empty.so", "file too short"},
      {dir / "text.so", "invalid ELF header"},
      {dir / "fbclient.dll", "invalid ELF header"},
      {dir / "folder.so", "Is a directory"},
      {dir / "missing.so", "No such file or directory"},
      {"libc.so.6", "undefined symbol: fb_get_master_interface"},
  };
  for (const auto& c : cases) {
    const std::string msg = ConnectWithLibrary(db, c.file);
    // Both the quoted file name and the loader's reason must appear, e.g. the empty file's path
    // and "file too short".
    EXPECT_NE(msg.find("\"" + c.file + "\""), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
  }
  // The real one, by default and by its full path.
  EXPECT_EQ(ConnectWithLibrary(db, ""), "connected");
  // The full path must connect just as the empty default does.
  EXPECT_EQ(ConnectWithLibrary(db, "/lib/x86_64-linux-gnu/libfbclient.so.2"), "connected");
}

// A provider name the code does not know is refused on Connect with EDatabaseError.
TEST(ClientLibrary, UnknownProviderIsRefused) {
  TUniConnection con;
  con.ProviderName = "Oracle";
  EXPECT_THROW(con.Connect(), EDatabaseError);
}

}  // namespace
