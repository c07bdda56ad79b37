// FileReplace: a file's whole content replaced in one step.
//
// Promises: the bytes go to a new file beside target, which then takes the
// target's name in one rename (MoveFileExW with replace on Windows), so a
// reader sees the old or the new content, never a part. On POSIX systems
// the new file gets the old one's owner, group and mode (a new target gets
// 0644); a file the caller may write but cannot give its owner is rewritten
// in place instead. target is the file itself (callers resolve symbolic
// links first). On failure nothing is left behind beside the target.
// Returns 0 or the C library's error number.
//
// Thread-safety: any thread; two writers of one file race (the last rename
// wins), callers serialise them.
#pragma once

#include <string>

namespace platform {

int TryReplaceFileContents(const std::string& target, const std::string& bytes) noexcept;

}  // namespace platform
