/*
 * Turns a configured root into the storage folder path, screens file identifiers and sub names so
 * that they stay inside the storage, and matches file names against Windows-style masks.
 * MatchesMask hands off to a recursive matcher that steps over UTF-8 characters, so one "?"
 * consumes a whole multibyte character rather than a single byte.
 */
#include "storage/StoragePaths.h"

#include <algorithm>
#include <cctype>

#include "platform/DiskSpace.h"
#include "platform/ProgramFolder.h"

namespace storage {
namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string WithFolderName(std::string base, char sep) {
  // The separator is added only when base does not already end in either kind, so "E:\" with '\\'
  // gives "E:\LocalStorage\" with no doubled separator.
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += sep;
  return base + "LocalStorage" + sep;
}

// Length in bytes of the UTF-8 character that starts at s[i].
std::size_t CharLen(const std::string& s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool Match(const std::string& name, std::size_t ni, const std::string& mask, std::size_t mi) {
  while (mi < mask.size()) {
    char m = mask[mi];
    if (m == '*') {
      while (mi < mask.size() && mask[mi] == '*') ++mi;
      if (mi == mask.size()) return true;
      // After collapsing the run of stars, the rest of the mask is tried at every character
      // boundary from ni up to and including the end. For "*.jpg" against "a.jpg", position 0
      // fails and position 1 matches.
      for (std::size_t k = ni; k <= name.size(); k += (k < name.size() ? CharLen(name, k) : 1))
        if (Match(name, k, mask, mi)) return true;
      return false;
    }
    if (m == '?') {
      if (ni == name.size()) {
        // At the end of the name only trailing '?'s remain to match nothing.
        return mask.find_first_not_of('?', mi) == std::string::npos;
      }
      ni += CharLen(name, ni);
      ++mi;
      continue;
    }
    // Literal mask characters compare byte for byte and are case-sensitive.
    if (ni == name.size() || name[ni] != m) return false;
    ++ni;
    ++mi;
  }
  return ni == name.size();
}

}  // namespace

std::string StorageFolderForRoot(const std::string& Root, bool EmptyMeansProgramFolder) {
  if (EqualsNoCase(Root, kAgentPathRoot) || (EmptyMeansProgramFolder && Root.empty()))
    return WithFolderName(platform::ProgramFolder(), '/');
  std::string drive = platform::VolumeRoot(Root);
  char sep = platform::IsWindowsDrivePath(Root) ? '\\' : '/';
  return WithFolderName(drive, sep);
}

bool IsSafeFileId(const std::string& FileID) {
  // A leading dot or blank could make the two-character folder "." or
  // ".." ("..", ". ", " .", "  " on Windows, which drops trailing dots and
  // blanks).
  if (FileID.empty() || FileID[0] == '.' || FileID[0] == ' ') return false;
  // The explicit length 6 keeps the NUL in the character set; a plain literal would end the set
  // before it.
  return FileID.find_first_of(std::string("/\\:*?\0", 6)) == std::string::npos;
}

std::string BareSubName(const std::string& Sub) {
  std::size_t cut = Sub.find_last_of("/\\:");
  std::string name = cut == std::string::npos ? Sub : Sub.substr(cut + 1);
  // Only the part from the last dot is cut, so "a.b.jpg" gives "a.b".
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  if (name.find('\0') != std::string::npos) return {};
  // Names made only of dots, or empty ones, are rejected. ".." becomes "." after the extension cut
  // and ".jpg" becomes "", and both return "".
  if (name.find_first_not_of('.') == std::string::npos) return {};
  return name;
}

bool MatchesMask(const std::string& Name, const std::string& Mask) {
  return Match(Name, 0, Mask, 0);
}

}  // namespace storage
