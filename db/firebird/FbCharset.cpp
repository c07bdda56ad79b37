/*
 * Maps Firebird character set ids to their widest character in bytes, and wraps a text codec that
 * moves strings between UTF-8 and the connection character set. It raises EDatabaseError when the
 * codec cannot be opened or cannot hold some text.
 */
#include "db/firebird/FbCharset.h"

#include "db/Driver.h"

namespace db::firebird {

int MaxBytesPerChar(unsigned charset_id) {
  // Only the low byte of the id counts, so 260 and 4 both give 4.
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

}  // namespace

// An empty name becomes NONE. Other names are upper-cased in ASCII only, so "win1251" opens as
// "WIN1251". The codec is always set once construction returns, since the conversions call it
// without a check.
TFbCharset::TFbCharset(const std::string& name) : name_(name.empty() ? "NONE" : Upper(name)) {
  std::string why;
  codec_ = platform::TTextCodec::Open(name_, &why);
  if (!codec_) throw EDatabaseError(why);
}

void TFbCharset::ToUtf8(std::string_view bytes, std::string& out) { codec_->ToUtf8(bytes, out); }

void TFbCharset::FromUtf8(std::string_view utf8, std::string& out) {
  if (!codec_->FromUtf8(utf8, out))
    throw EDatabaseError("Cannot transliterate character between character sets (UTF-8 to " +
                         name_ + ")");
}

}  // namespace db::firebird
