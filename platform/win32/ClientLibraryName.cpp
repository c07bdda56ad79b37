/*
 * Recognizes the Firebird client library's file name in any letter case, and names the default
 * Firebird and MariaDB client library files.
 */
#include "platform/ClientLibraryName.h"

#include <algorithm>
#include <cctype>

namespace platform {

// Only the argument is lowered, so "FBClient.DLL" matches, but a name with a folder in front does
// not.
bool IsClientLibraryName(std::string_view file_name) {
  constexpr std::string_view name = "fbclient.dll";
  return file_name.size() == name.size() &&
         std::equal(name.begin(), name.end(), file_name.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

const char* DefaultFbClientLibrary() { return "fbclient.dll"; }

const char* DefaultMariaDbClientLibrary() { return "libmariadb.dll"; }

}  // namespace platform
