#include "db/firebird/FbCharset.h"

#include <iconv.h>

#include <cerrno>

#include "db/Driver.h"

namespace db::firebird {

int MaxBytesPerChar(unsigned charset_id) {
  switch (charset_id & 0xFF) {
    case 3:
      return 3;  // UNICODE_FSS
    case 4:
      return 4;  // UTF8
    case 5:      // SJIS_0208
    case 6:      // EUCJ_0208
    case 44:     // KSC_5601
    case 56:     // BIG_5
    case 57:     // GB_2312
    case 67:     // GBK
    case 68:
      return 2;  // CP943C
    case 69:
      return 4;  // GB18030
    default:
      return 1;
  }
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The iconv name of a Firebird character set.
std::string IconvName(const std::string& fb) {
  if (fb.rfind("WIN", 0) == 0) return "CP" + fb.substr(3);
  if (fb.rfind("DOS", 0) == 0) return "CP" + fb.substr(3);
  if (fb.rfind("ISO8859_", 0) == 0) return "ISO-8859-" + fb.substr(8);
  if (fb == "KOI8R") return "KOI8-R";
  if (fb == "KOI8U") return "KOI8-U";
  if (fb == "ASCII") return "ASCII";
  if (fb == "BIG_5") return "BIG5";
  if (fb == "GB_2312") return "GB2312";
  if (fb == "KSC_5601") return "EUC-KR";
  if (fb == "SJIS_0208") return "SHIFT_JIS";
  if (fb == "EUCJ_0208") return "EUC-JP";
  return fb;
}

void Reset(void* cd) { iconv(static_cast<iconv_t>(cd), nullptr, nullptr, nullptr, nullptr); }

}  // namespace

TFbCharset::TFbCharset(const std::string& name) : name_(name.empty() ? "NONE" : Upper(name)) {
  if (name_ == "NONE" || name_ == "OCTETS" || name_ == "UTF8" || name_ == "UNICODE_FSS") return;
  const std::string ic = IconvName(name_);
  iconv_t to = iconv_open("UTF-8", ic.c_str());
  iconv_t from = iconv_open(ic.c_str(), "UTF-8");
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    throw EDatabaseError("Character set " + name_ + " cannot be converted to UTF-8 here");
  }
  to_utf8_ = to;
  from_utf8_ = from;
}

TFbCharset::~TFbCharset() {
  if (to_utf8_) iconv_close(static_cast<iconv_t>(to_utf8_));
  if (from_utf8_) iconv_close(static_cast<iconv_t>(from_utf8_));
}

void TFbCharset::ToUtf8(std::string_view bytes, std::string& out) {
  if (!to_utf8_) {
    out.append(bytes);
    return;
  }
  Reset(to_utf8_);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    const size_t start = out.size();
    out.resize(start + in_left * 4 + 8);
    char* o = out.data() + start;
    size_t o_left = out.size() - start;
    size_t r = iconv(static_cast<iconv_t>(to_utf8_), &in, &in_left, &o, &o_left);
    out.resize(out.size() - o_left);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A byte the set does not define: U+FFFD and go on after it.
      out.append("\xEF\xBF\xBD");
      ++in;
      --in_left;
      Reset(to_utf8_);
    }
  }
}

void TFbCharset::FromUtf8(std::string_view utf8, std::string& out) {
  if (!from_utf8_) {
    out.append(utf8);
    return;
  }
  Reset(from_utf8_);
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  while (in_left > 0) {
    const size_t start = out.size();
    out.resize(start + in_left * 2 + 8);
    char* o = out.data() + start;
    size_t o_left = out.size() - start;
    size_t r = iconv(static_cast<iconv_t>(from_utf8_), &in, &in_left, &o, &o_left);
    out.resize(out.size() - o_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG)
      throw EDatabaseError("Cannot transliterate character between character sets (UTF-8 to " +
                           name_ + ")");
  }
}

}  // namespace db::firebird
