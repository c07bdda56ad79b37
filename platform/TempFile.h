// Temporary files: names as GetTempFileNameW gives them on Windows, and
// files without a name that get one only when they are complete.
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

// A file without a name on the file system that holds folder, open for
// reading and writing. It vanishes when closed (or when the machine stops)
// unless TryLinkUnnamedFile gave it a name, so nothing is ever left behind.
// Returns a handle that is not open when the file system or the system has
// no such files; raises EOSError for other failures.
TFileHandle CreateUnnamedFile(const std::string& folder);

// Gives an unnamed file its name. Never replaces: EEXIST when the name is
// taken; ENOENT when the target's folder is missing; 0 on success.
int TryLinkUnnamedFile(const TFileHandle& file, const std::string& path) noexcept;

}  // namespace platform
