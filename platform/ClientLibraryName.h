// ClientLibraryName: how the Firebird client library's file is named on this
// platform, for a search that looks for it among many files.
//
// Here: "libfbclient.so", alone or with a version suffix ("libfbclient.so.2",
// "libfbclient.so.3.0.11"), in exact letter case. On Windows: "fbclient.dll"
// in any letter case. Pure function.
//
// The files loaded when the settings name no client library, found through
// the system's usual library search: "libfbclient.so.2" and
// "libmariadb.so.3" here, "fbclient.dll" and "libmariadb.dll" on Windows.
#pragma once

#include <string_view>

namespace platform {

// file_name: a file's name without its folder.
bool IsClientLibraryName(std::string_view file_name);

const char* DefaultFbClientLibrary();
const char* DefaultMariaDbClientLibrary();

}  // namespace platform
