/*
 * Client library file names on POSIX systems.
 */
#include "platform/ClientLibraryName.h"

namespace platform {

bool IsClientLibraryName(std::string_view file_name) {
  constexpr std::string_view name = "libfbclient.so";
  if (file_name.substr(0, name.size()) != name) return false;
  // "libfbclient.so" and "libfbclient.so.2" match; "libfbclient.sox" does not.
  return file_name.size() == name.size() || file_name[name.size()] == '.';
}

const char* DefaultFbClientLibrary() { return "libfbclient.so.2"; }

const char* DefaultMariaDbClientLibrary() { return "libmariadb.so.3"; }

}  // namespace platform
