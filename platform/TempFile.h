// Temporary file names, as GetTempFileNameW gives them on Windows.
//
// Promises: the name is the folder, the prefix, a hexadecimal number and
// ".tmp" ("Tmp1F3A9C.tmp"); the file is created empty and exclusively, so no
// two callers (threads or processes) ever get the same name. A failure
// (missing folder, no rights, no space) raises EOSError with the system's
// text.
//
// Thread-safety: any thread.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace platform {

// Creates the file and returns its full path; the file is left closed.
std::string CreateTempFileName(const std::string& folder, const std::string& prefix);

// Creates the file and returns it open for reading and writing; path
// receives its full path.
TFileHandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& path);

}  // namespace platform
