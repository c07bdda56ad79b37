// Loading the client libraries without a server: a file that cannot be
// loaded is named with the loader's reason, and an empty name means the
// platform's own client library.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TempDir.h"
#include "db/Driver.h"
#include "db/firebird/FbClientLibrary.h"
#include "db/mysql/MySqlClientLibrary.h"

namespace {

// The error text of loading file, or "loaded".
template <typename TLoad>
std::string LoadError(TLoad load, const std::string& file) {
  try {
    load(file);
  } catch (const EClientLibraryError& e) {
    return e.what();
  }
  return "loaded";
}

std::string FbError(const std::string& file) {
  return LoadError([](const std::string& f) { db::firebird::LoadFbClient(f); }, file);
}

std::string MySqlError(const std::string& file) {
  return LoadError([](const std::string& f) { db::mysql::LoadMySqlClient(f); }, file);
}

#ifdef _WIN32
// A library every process has, without the client's entry point.
const char* const kForeignLibrary = "kernel32.dll";
#else
const char* const kForeignLibrary = "libc.so.6";
#endif

// name inside folder, with the system's own separator.
std::string In(const TempDir& folder, const std::string& name) {
  return (std::filesystem::path(folder.path()) / name).make_preferred().string();
}

TEST(ClientLibraryLoad, FilesThatCannotBeLoadedAreNamedWithTheReason) {
  TempDir dir;
  WriteFileBytes(In(dir, "fbclient.dll"), "not a library");
  const struct {
    std::string file;
    const char* reason;  // part of the text after the file's name
  } cases[] = {
      {In(dir, "missing/fbclient.dll"), ": "},
      {In(dir, "fbclient.dll"), ": "},
      {kForeignLibrary, "it is not a Firebird client library"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string msg = FbError(c.file);
    const std::string named = "Cannot load client library \"" + c.file + "\"";
    ASSERT_EQ(msg.rfind(named, 0), 0u) << msg;
    EXPECT_NE(msg.find(c.reason, named.size()), std::string::npos) << msg;
    // A reason follows: the loader's words, not nothing.
    EXPECT_GT(msg.size(), named.size() + 2) << msg;
  }
  const std::string missing = In(dir, "libmariadb.dll");
  EXPECT_EQ(MySqlError(missing).rfind("Cannot load client library \"" + missing + "\": ", 0), 0u);
}

TEST(ClientLibraryLoad, AnEmptyNameLoadsThePlatformsClientLibrary) {
#ifdef _WIN32
  // No client library is installed where the Windows tests run: the error
  // shows which file the empty name stands for.
  EXPECT_NE(FbError("").find("\"fbclient.dll\""), std::string::npos) << FbError("");
  EXPECT_NE(MySqlError("").find("\"libmariadb.dll\""), std::string::npos) << MySqlError("");
#else
  EXPECT_EQ(FbError(""), "loaded");
  EXPECT_EQ(MySqlError(""), "loaded");
#endif
}

}  // namespace
