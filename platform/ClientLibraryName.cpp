/*
 * Recognises the Firebird client library's file name for each platform and names the client
 * libraries loaded by default.
 */
#include "platform/ClientLibraryName.h"

#ifdef _WIN32
#include <algorithm>
#include <cctype>
#endif

namespace platform {

bool IsClientLibraryName(std::string_view file_name) {
#ifdef _WIN32
  constexpr std::string_view name = "fbclient.dll";
  return file_name.size() == name.size() &&
         std::equal(name.begin(), name.end(), file_name.begin(), [](char a, char b) {
           // Only the candidate's letters are lowered, which is enough because the expected name
           // is already all lowercase.
           return a == std::tolower(static_cast<unsigned char>(b));
         });
#else
  constexpr std::string_view name = "libfbclient.so";
  if (file_name.substr(0, name.size()) != name) return false;
  // The prefix must end the name or be followed by a dot: "libfbclient.so.2" matches,
  // "libfbclient.sox" does not.
  return file_name.size() == name.size() || file_name[name.size()] == '.';
#endif
}

const char* DefaultFbClientLibrary() {
#ifdef _WIN32
  return "fbclient.dll";
#else
  return "libfbclient.so.2";
#endif
}

const char* DefaultMariaDbClientLibrary() {
#ifdef _WIN32
  return "libmariadb.dll";
#else
  return "libmariadb.so.3";
#endif
}

}  // namespace platform
