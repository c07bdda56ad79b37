#include "platform/ProfileFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/FileReplace.h"
#include "platform/FileWriteAccess.h"
#include "platform/Utf16.h"
#include "platform/Utf8Path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

const std::string kUtf16Bom = "\xFF\xFE";
const std::string kUtf8Bom = "\xEF\xBB\xBF";

std::mutex g_write_mu;  // one writer at a time inside this process

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The file as lines of UTF-8 text, with what is needed to write it back in
// the form it came in.
struct Document {
  bool exists = false;
  bool utf16 = false;
  // A UTF-16 file whose text does not give its bytes back: an odd number of
  // bytes (the last belongs to no character) or code units that are no
  // UTF-16 text (a lone surrogate). They read as U+FFFD; the file is never
  // rewritten, as that would change them on lines nobody wrote.
  bool utf16_lossy = false;
  bool utf8_bom = false;
  std::string eol = "\r\n";
  bool final_newline = true;
  std::vector<std::string> lines;
};

// The whole file; nullopt when it is missing, not a regular file, or cannot
// be read.
std::optional<std::string> ReadAll(const std::string& path) {
  std::error_code ec;
  const fs::path file = PathFromUtf8(path);
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

Document Load(const std::string& path) {
  Document doc;
  std::optional<std::string> content;
  try {
    content = ReadAll(path);
  } catch (const std::exception&) {
    content.reset();  // reading never raises: an unreadable file has no keys
  }
  if (!content) return doc;
  std::string bytes = std::move(*content);
  doc.exists = true;
  std::string text;
  if (bytes.compare(0, 2, kUtf16Bom) == 0) {
    doc.utf16 = true;
    const std::string_view units = std::string_view(bytes).substr(2, (bytes.size() - 2) / 2 * 2);
    text = Utf16LeToUtf8(units);
    doc.utf16_lossy = Utf8ToUtf16Le(text) != units;
    if (bytes.size() % 2 != 0) {
      doc.utf16_lossy = true;
      text += "\xEF\xBF\xBD";  // U+FFFD in place of the stray byte
    }
  } else if (bytes.compare(0, 3, kUtf8Bom) == 0) {
    doc.utf8_bom = true;
    text = bytes.substr(3);
  } else {
    text = std::move(bytes);
  }
  // "\r\n", "\n" and a lone "\r" all end a line; a write uses the file's
  // first kind of line end.
  if (std::size_t first = text.find_first_of("\r\n"); first != std::string::npos) {
    doc.eol = text[first] == '\n' ? "\n" : text.compare(first, 2, "\r\n") == 0 ? "\r\n" : "\r";
  }
  doc.final_newline = text.empty() || text.back() == '\n' || text.back() == '\r';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    doc.lines.push_back(text.substr(start, end - start));
    start = end;
    if (start < text.size()) start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
  }
  return doc;
}

// "[Name]" -> Name; nullopt for any other line.
std::optional<std::string> SectionName(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(std::string_view(t).substr(1, close - 1));
}

// "Key=Value" -> (Key, Value); nullopt for comments and lines without '='.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return std::make_pair(Trim(std::string_view(t).substr(0, eq)),
                        Trim(std::string_view(t).substr(eq + 1)));
}

// Index range [first, last) of a section's body; first is npos when missing.
std::pair<std::size_t, std::size_t> FindSection(const Document& doc, const std::string& section) {
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    auto name = SectionName(doc.lines[i]);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < doc.lines.size() && !SectionName(doc.lines[end])) ++end;
    return {i + 1, end};
  }
  return {std::string::npos, std::string::npos};
}

std::optional<std::size_t> FindKey(const Document& doc, std::pair<std::size_t, std::size_t> range,
                                   const std::string& key) {
  for (std::size_t i = range.first; i < range.second; ++i) {
    auto kv = KeyValue(doc.lines[i]);
    if (kv && SameName(kv->first, key)) return i;
  }
  return std::nullopt;
}

// Invalid sequences come back from the round trip as U+FFFD.
bool IsValidUtf8(std::string_view s) { return Utf16LeToUtf8(Utf8ToUtf16Le(s)) == s; }

// Whether "[section]" and "key=value" lines written into doc are read back
// under the same names: no line break or NUL, no blanks at either end that
// reading would trim, a section without ']', a key without '=' that reads
// neither as a comment (';') nor as a section line ('['), and in a UTF-16
// file only text that UTF-16 can hold.
bool NamesReadBack(const Document& doc, std::string_view section, std::string_view key) {
  auto plain = [&doc](std::string_view name) {
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    if (!name.empty() && (IsBlank(name.front()) || IsBlank(name.back()))) return false;
    return !doc.utf16 || IsValidUtf8(name);
  };
  return plain(section) && plain(key) && section.find(']') == std::string_view::npos &&
         key.find('=') == std::string_view::npos &&
         (key.empty() || (key.front() != ';' && key.front() != '['));
}

std::optional<long long> ParseWhole(const std::string& s) {
  std::string t = Trim(s);
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+') ++b;
  long long v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || b == e) return std::nullopt;
  return v;
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  auto p = fs::absolute(PathFromUtf8(path), ec);
  return ec ? path : Utf8FromPath(p.lexically_normal());
}

[[noreturn]] void WriteFailed(const std::string& path) {
  throw EProfileWrite("Unable to write to " + FullPath(path));
}

// The file a write goes to: a symbolic link's target, else path itself.
fs::path WriteTarget(const std::string& path) {
  std::error_code ec;
  fs::path target = PathFromUtf8(path);
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  return target;
}

// Refuses, before anything is read or written, a file that may not be
// written (FileWriteAccess.h); a missing file is fine: the write creates it.
void CheckWritable(const std::string& path) {
  if (!MayWriteFile(path)) WriteFailed(path);
}

// A read-modify-write of one file at a time: one writer in this process (a
// mutex) and one among all processes (the lock of the folder that holds the
// file, released when the write ends or its process dies).
class TWriteLock {
 public:
  explicit TWriteLock(const std::string& path)
      : lock_(g_write_mu), folder_lock_(Utf8FromPath(WriteTarget(path).parent_path())) {}

 private:
  std::lock_guard<std::mutex> lock_;
  TFolderWriteLock folder_lock_;
};

void Store(const std::string& path, const Document& doc) {
  const std::string& eol = doc.eol;
  std::string text;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    text += doc.lines[i];
    if (i + 1 < doc.lines.size() || doc.final_newline) text += eol;
  }
  std::string bytes;
  if (doc.utf16) {
    bytes = kUtf16Bom + Utf8ToUtf16Le(text);
  } else {
    bytes = (doc.utf8_bom ? kUtf8Bom : std::string()) + text;
  }
  // Replace the file whole: a reader never sees half a file. The new file
  // gets the old one's owner, group and mode before it takes its place.
  std::error_code ec;
  const fs::path target = WriteTarget(path);
  if (fs::is_directory(target, ec)) WriteFailed(path);
  if (TryReplaceFileContents(Utf8FromPath(target), bytes) != 0) WriteFailed(path);
}

}  // namespace

TProfileFile::TProfileFile(std::string path) : path_(std::move(path)) {}

std::optional<std::string> TProfileFile::Read(const std::string& section,
                                              const std::string& key) const {
  Document doc = Load(path_);
  auto range = FindSection(doc, section);
  if (range.first == std::string::npos) return std::nullopt;
  auto at = FindKey(doc, range, key);
  if (!at) return std::nullopt;
  return KeyValue(doc.lines[*at])->second;
}

std::string TProfileFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
  return Read(section, key).value_or(def);
}

long long TProfileFile::ReadInteger(const std::string& section, const std::string& key,
                                    long long def) const {
  auto v = Read(section, key);
  if (!v) return def;
  return ParseWhole(*v).value_or(def);
}

bool TProfileFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TProfileFile::SectionExists(const std::string& section) const {
  return FindSection(Load(path_), section).first != std::string::npos;
}

bool TProfileFile::ValueExists(const std::string& section, const std::string& key) const {
  return Read(section, key).has_value();
}

std::vector<std::string> TProfileFile::ReadSection(const std::string& section) const {
  Document doc = Load(path_);
  std::vector<std::string> keys;
  auto range = FindSection(doc, section);
  if (range.first == std::string::npos) return keys;
  for (std::size_t i = range.first; i < range.second; ++i) {
    if (auto kv = KeyValue(doc.lines[i])) keys.push_back(kv->first);
  }
  return keys;
}

void TProfileFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
  // A line break inside a value would start a new key of the file's own
  // making; values stay on their line.
  std::string v = value;
  std::replace_if(
      v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  TWriteLock lock(path_);
  CheckWritable(path_);
  Document doc = Load(path_);
  if (!doc.exists && fs::exists(PathFromUtf8(path_))) WriteFailed(path_);  // present but unreadable
  if (doc.utf16_lossy || !NamesReadBack(doc, section, key) || (doc.utf16 && !IsValidUtf8(v)))
    WriteFailed(path_);
  auto range = FindSection(doc, section);
  if (range.first == std::string::npos) {
    if (!doc.lines.empty() && !doc.final_newline) doc.final_newline = true;
    doc.lines.push_back("[" + section + "]");
    doc.lines.push_back(key + "=" + v);
    doc.final_newline = true;
  } else if (auto at = FindKey(doc, range, key)) {
    std::string existing = KeyValue(doc.lines[*at])->first;
    doc.lines[*at] = existing + "=" + v;
  } else {
    // After the section's last non-blank line.
    std::size_t pos = range.second;
    while (pos > range.first && Trim(doc.lines[pos - 1]).empty()) --pos;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(pos), key + "=" + v);
    if (pos == doc.lines.size() - 1) doc.final_newline = true;
  }
  Store(path_, doc);
}

void TProfileFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TProfileFile::WriteInteger(const std::string& section, const std::string& key,
                                long long value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace platform
