// Paths of the local storage: the storage folder of a configured root, the
// checks that keep identifiers and sub names inside it, and the name masks
// of its listings.
//
// Promises (pure text work, no disk access except VolumeRoot's look at the
// mount points):
// - StorageFolderForRoot: "%AgentPath%" (any letter case) means the program
//   folder, and so does an empty root when EmptyMeansProgramFolder; any
//   other root counts by its drive part only (platform::VolumeRoot). The
//   result is that base, "LocalStorage" and a trailing separator; a Windows
//   base keeps Windows separators ("E:\LocalStorage\").
// - IsSafeFileId: the identifier names a file inside its two-character
//   folder: not empty, no path separators, no drive colon, no wildcard, no
//   NUL, and not starting with a dot or a blank (which would make the folder
//   "." or "..", also as Windows reads names).
// - BareSubName: the sub name without folder and extension ("C:\x\thumb.jpg"
//   gives "thumb"); "" when nothing usable remains (".jpg", "..", a NUL).
// - MatchesMask: Windows-style name masks: "*" any run, "?" one character
//   or, at the end of the mask, none ("??" matches names of one or two
//   characters).
// Thread-safety: all functions may run on any thread.
#pragma once

#include <string>

namespace storage {

inline constexpr const char* kAgentPathRoot = "%AgentPath%";

std::string StorageFolderForRoot(const std::string& Root, bool EmptyMeansProgramFolder);

bool IsSafeFileId(const std::string& FileID);

std::string BareSubName(const std::string& Sub);

bool MatchesMask(const std::string& Name, const std::string& Mask);

}  // namespace storage
