// FileReplace: the one way a file is replaced, so that a reader sees the
// old or the new content, never a part.
//
// Promises:
// - TryReplaceFile gives the finished file from the name to, replacing a
//   file of that name in one atomic step (rename(); MoveFileExW with replace
//   and write-through on Windows). Both names lie on one file system.
// - TryReplaceFileContents writes bytes to a new file beside target and
//   puts it in place with TryReplaceFile. On POSIX systems the new file gets
//   the old one's owner, group and mode (a new target gets 0644); a file the
//   caller may write but cannot give its owner is rewritten in place
//   instead. target is the file itself (callers resolve symbolic links
//   first). On failure nothing is left behind beside the target.
// Both return 0 or the system's error number (platform/OSError.h).
//
// Thread-safety: any thread; two writers of one file race (the last
// replacement wins), callers serialise them.
#pragma once

#include <string>

namespace platform {

int TryReplaceFile(const std::string& from, const std::string& to) noexcept;
int TryReplaceFileContents(const std::string& target, const std::string& bytes) noexcept;

}  // namespace platform
