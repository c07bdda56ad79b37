// Temporary files: names as GetTempFileNameW gives them on Windows, and
// files without a name that get one only when they are complete.
//
// Promises: the name is the folder, the prefix, a hexadecimal number and
// ".tmp" ("Tmp1F3A9C.tmp"); the file is created empty and exclusively, so no
// two callers (threads or processes) ever get the same name. A failure
// (missing folder, no rights, no space) raises EOSError with the system's
// text.
//
// A file made by CreateTempFile is held while its handle (or a duplicate of
// it) is open, also across processes: RemoveAbandonedTempFiles removes only
// temporary files that nobody holds any more, those of a process that was
// killed in the middle of its work. A holder that keeps a duplicate open
// until the file has its final name can never lose it to a clean-up.
//
// Thread-safety: any thread.
#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace platform {

// Creates the file and returns its full path; the file is left closed.
std::string CreateTempFileName(const std::string& folder, const std::string& prefix);

// Creates the file and returns it open for reading and writing and held;
// path receives its full path.
TFileHandle CreateTempFile(const std::string& folder, const std::string& prefix, std::string& path);

// Deletes the files in folder named as CreateTempFile names them with prefix
// (prefix, upper-case hexadecimal digits, ".tmp") that are regular files
// and held by nobody. Other names, folders, links and held files stay.
// Returns how many were deleted; a folder that cannot be read gives 0.
int RemoveAbandonedTempFiles(const std::string& folder, const std::string& prefix) noexcept;

// A file without a name on the file system that holds folder, open for
// reading and writing. It vanishes when closed (or when the machine stops)
// unless TryLinkUnnamedFile gave it a name, so nothing is ever left behind.
// Returns a handle that is not open when the file system or the system has
// no such files; raises EOSError for other failures.
TFileHandle CreateUnnamedFile(const std::string& folder);

// Gives an unnamed file its name. Never replaces: kErrorNameTaken when the
// name is taken; kErrorNotFound when the target's folder is missing; 0 on
// success.
int TryLinkUnnamedFile(const TFileHandle& file, const std::string& path) noexcept;

}  // namespace platform
