#include "platform/TextCodec.h"

#include <windows.h>

#include <cstdlib>

namespace platform::text_codec {
namespace {

// The Windows code page of a Firebird character set; 0 for a name without
// one.
UINT CodePage(const std::string& fb) {
  // WIN1250..WIN1258 and the DOS sets carry their code page in the name.
  const auto number = [&](std::size_t from) -> UINT {
    const std::string digits = fb.substr(from);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
  };
  if (fb.rfind("WIN", 0) == 0) {
    const UINT cp = number(3);
    return cp >= 1250 && cp <= 1258 ? cp : 0;
  }
  if (fb.rfind("DOS", 0) == 0) return number(3);
  if (fb.rfind("ISO8859_", 0) == 0) {
    const UINT part = number(8);
    return part >= 1 && part <= 15 ? 28590 + part : 0;
  }
  static const struct {
    const char* name;
    UINT code_page;
  } kNamed[] = {
      {"ASCII", 20127},   {"KOI8R", 20866},     {"KOI8U", 21866}, {"SJIS_0208", 932},
      {"CP943C", 932},    {"EUCJ_0208", 20932}, {"GB_2312", 936}, {"GBK", 936},
      {"GB18030", 54936}, {"KSC_5601", 949},    {"BIG_5", 950},   {"TIS620", 874},
  };
  for (const auto& n : kNamed)
    if (fb == n.name) return n.code_page;
  return 0;
}

// Whether byte b, decoded to w by a single-byte code page, is one the set
// leaves undefined. Windows decodes such bytes to look-alikes instead of
// refusing them: the holes of the WIN125x sets to the C1 control of the
// same value, bytes above 0x7F of ASCII to other characters.
bool IsHole(UINT code_page, unsigned char b, wchar_t w) {
  if (code_page == 20127) return b >= 0x80;
  return code_page >= 1250 && code_page <= 1258 && b >= 0x80 && b <= 0x9F &&
         static_cast<unsigned>(w) == b;
}

class TCodePageCodec final : public TTextCodec {
 public:
  TCodePageCodec(UINT code_page, bool single_byte) : cp_(code_page), single_byte_(single_byte) {}

  void ToUtf8(std::string_view bytes, std::string& out) override {
    std::wstring wide;
    if (!Decode(bytes, wide)) {
      // A byte the set does not define: U+FFFD and go on after it. Each
      // character is taken at the shortest length that decodes.
      wide.clear();
      std::size_t at = 0;
      while (at < bytes.size()) {
        std::size_t len = 1;
        std::wstring one;
        while (len <= 4 && at + len <= bytes.size() && !Decode(bytes.substr(at, len), one)) ++len;
        if (len > 4 || at + len > bytes.size()) {
          wide.push_back(L'\xFFFD');
          ++at;
        } else {
          wide += one;
          at += len;
        }
      }
    }
    if (single_byte_ && wide.size() == bytes.size()) {
      for (std::size_t i = 0; i < wide.size(); ++i)
        if (IsHole(cp_, static_cast<unsigned char>(bytes[i]), wide[i])) wide[i] = L'\xFFFD';
    }
    AppendUtf8(wide, out);
  }

  bool FromUtf8(std::string_view utf8, std::string& out) override {
    if (utf8.empty()) return true;
    const int wn = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
    if (wn <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wn), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), wn);
    // GB18030 holds every character and takes neither flags nor a default
    // character; the others must not put a look-alike or "?" in place of a
    // character they lack.
    const bool complete = cp_ == 54936;
    const DWORD flags = complete ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* used = complete ? nullptr : &used_default;
    const int n = ::WideCharToMultiByte(cp_, flags, wide.data(), wn, nullptr, 0, nullptr, used);
    if (n <= 0 || used_default) return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n));
    ::WideCharToMultiByte(cp_, flags, wide.data(), wn, out.data() + start, n, nullptr, used);
    return !used_default;
  }

 private:
  bool Decode(std::string_view bytes, std::wstring& wide) const {
    if (bytes.empty()) return true;
    const int n = ::MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return ::MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, bytes.data(),
                                 static_cast<int>(bytes.size()), wide.data(), n) == n;
  }

  static void AppendUtf8(const std::wstring& wide, std::string& out) {
    if (wide.empty()) return;
    const int wn = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, nullptr, 0, nullptr, nullptr);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, out.data() + start, n, nullptr, nullptr);
  }

  UINT cp_;
  bool single_byte_;
};

}  // namespace

std::unique_ptr<TTextCodec> OpenConverter(const std::string& charset, std::string* why) {
  const UINT cp = CodePage(charset);
  CPINFO info;
  if (cp == 0 || !::IsValidCodePage(cp) || !::GetCPInfo(cp, &info)) {
    *why = UnknownCharsetText(charset);
    return nullptr;
  }
  return std::make_unique<TCodePageCodec>(cp, info.MaxCharSize == 1);
}

}  // namespace platform::text_codec
