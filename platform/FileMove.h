// Moving finished files into place.
//
// Promises:
// - MoveFileNoReplace never replaces an existing target: when the target
//   name exists it fails with kErrorNameTaken and both files stay as they
//   were. On one file system the move is a single atomic rename. Across file
//   systems the file is copied beside the target under a temporary name,
//   moved into place the same way and then deleted at its old place, as
//   MoveFile does on Windows; the target never shows a partial copy.
// - FlushFolder puts a folder's entries (names just created, renamed or
//   deleted) on the disk.
// The Try forms return 0 or the system's error number (platform/OSError.h);
// the others raise EOSError with the system's text. Replacing a file is
// platform/FileReplace.h.
//
// Thread-safety: all calls may run on any thread.
#pragma once

#include <string>

#include "platform/OSError.h"

namespace platform {

int TryMoveFileNoReplace(const std::string& from, const std::string& to) noexcept;
void MoveFileNoReplace(const std::string& from, const std::string& to);

int TryFlushFolder(const std::string& folder) noexcept;

}  // namespace platform
