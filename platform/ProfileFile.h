// TProfileFile: a Windows-style profile (INI) file, read and written key by
// key.
//
// - "[Section]" opens a section; "Key=Value" gives a value. Section and key
//   names compare without regard to ASCII letter case; leading and trailing
//   blanks around names and values are ignored on reading. Lines end with
//   "\r\n", "\n" or a lone "\r"; a write keeps the file's kind of line end.
// - Writing replaces only that key's value line; a missing key is added at
//   the end of its section, a missing section at the end of the file. Every
//   other line (foreign sections and keys, comments, blank lines) is kept.
// - A file that starts with the UTF-16LE byte-order mark stays UTF-16LE;
//   any other file stays 8-bit (UTF-8 here). The first write creates a
//   missing file, 8-bit and without a mark.
// - Missing key: the caller's default. Present with an empty value: "".
// - Booleans are written "1"/"0"; read, any whole number other than 0 is
//   true, 0 is false, anything else counts as missing (the default).
// - Every call opens the file, does its work and closes it: nothing is
//   cached between calls. A write replaces the file atomically (temporary
//   file in the same folder, then rename); the new file keeps the old one's
//   owner, group and mode (a file we may write but not give to its owner is
//   rewritten in place instead). A write through a symbolic link writes its
//   target and leaves the link.
// - A file that may not be written is refused before anything is written:
//   one without any write permission (even for root), an immutable one, one
//   on a read-only mount, something other than a regular file, a symbolic
//   link loop, a name too long.
// - A write that fails raises EProfileWrite "Unable to write to <full path>";
//   keys written by earlier calls stay written. A write whose lines could
//   not be read back under the same names fails the same way and changes
//   nothing: a name with a line break, NUL or blanks at either end, a section
//   holding ']', a key holding '=' or starting with ';' or '['; in a UTF-16
//   file also a name or value that is no valid UTF-8.
// - A UTF-16 file with an odd number of bytes reads with U+FFFD in place of
//   its stray last byte, one with code units that are no UTF-16 text (a lone
//   surrogate) with U+FFFD in their place, and every write to such a file
//   fails as above, so those bytes are never changed behind the user's back.
// - An unreadable, corrupt or binary file reads as if its keys were missing
//   (or as far as it can be parsed); reading never raises.
//
// Thread-safety: an object holds only its path. A write's read-modify-write
// is locked against writers in this process and in other processes (an
// exclusive flock on the file's folder), so concurrent writers of different
// keys all keep theirs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"

OXBRIN_DECLARE_EXCEPTION(EProfileWrite, Exception);

namespace platform {

class TProfileFile {
 public:
  explicit TProfileFile(std::string path);

  const std::string& FileName() const { return path_; }

  // The value, or nullopt when the file, section or key is missing.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // Whole number, or def when missing or not a whole number.
  long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The key names of a section in file order (empty when missing).
  std::vector<std::string> ReadSection(const std::string& section) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteInteger(const std::string& section, const std::string& key, long long value);

 private:
  std::string path_;
};

}  // namespace platform
