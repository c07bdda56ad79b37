// The settings file's reader and writer: any file content, any names and
// value. A write either fails with the write error and leaves the file as it
// was, or the value reads back under the names written, every other key
// keeps its value and every comment line stays.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/ProfileFile.h"
#include "platform/Utf16.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string Trim(std::string s) {
  while (!s.empty() && Blank(s.back())) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && Blank(s[b])) ++b;
  return s.substr(b);
}

bool SameName(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The comment lines of a file's text, whatever its line ends.
std::vector<std::string> Comments(const std::string& bytes) {
  std::string text = bytes;
  if (text.compare(0, 2, "\xFF\xFE") == 0) {
    text = platform::Utf16LeToUtf8(std::string_view(text).substr(2));
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty() && line[0] == ';') out.push_back(line);
    start = end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const std::string path = FuzzFolder() + "/Oxbrin.ini";
  const int form = in.ConsumeIntegralInRange(0, 2);  // 8-bit, UTF-16, UTF-8 with mark
  const std::string section = in.ConsumeRandomLengthString(24);
  const std::string key = in.ConsumeRandomLengthString(24);
  const std::string value = in.ConsumeRandomLengthString(48);
  const std::string other_section = in.ConsumeRandomLengthString(24);
  const std::string other_key = in.ConsumeRandomLengthString(24);
  std::string body = in.ConsumeRemainingBytesAsString();
  const std::string bytes = form == 1   ? "\xFF\xFE" + body
                            : form == 2 ? "\xEF\xBB\xBF" + body
                                        : body;
  PutFile(path, bytes);

  platform::TProfileFile ini(path);
  const auto other_before = ini.Read(other_section, other_key);
  try {
    ini.WriteString(section, key, value);
  } catch (const EProfileWrite&) {
    FUZZ_CHECK(GetFile(path) == bytes);
    return 0;
  }
  std::string expected = value;
  std::replace_if(
      expected.begin(), expected.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  FUZZ_CHECK(ini.Read(section, key) == Trim(expected));
  if (!(SameName(section, other_section) && SameName(key, other_key))) {
    FUZZ_CHECK(ini.Read(other_section, other_key) == other_before);
  }
  const std::vector<std::string> before = Comments(bytes), after = Comments(GetFile(path));
  FUZZ_CHECK(std::includes(after.begin(), after.end(), before.begin(), before.end()));
  return 0;
}
