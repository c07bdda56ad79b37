// FileReplace: a file's whole content replaced in one step.
//
// Promises: the bytes go to a new file beside the target, which then takes
// the target's name in one rename (MoveFileExW with replace on Windows), so
// a reader sees the old or the new content, never a part. The new file keeps
// the old one's permission bits (POSIX; a new target gets 0644). A symbolic
// link is followed: its target is replaced and the link stays. On failure
// nothing is left behind and the target is unchanged.
// Returns 0 or the C library's error number.
//
// Thread-safety: any thread; two writers of one file race (the last rename
// wins), callers serialise them.
#pragma once

#include <string>

namespace platform {

int TryReplaceFileContents(const std::string& path, const std::string& bytes) noexcept;

}  // namespace platform
