/*
 * Converts text between a named character set and UTF-8 through iconv. OpenConverter maps the
 * set's name to an iconv name, opens one descriptor per direction and gives both to a TIconvCodec,
 * which owns them and closes them when destroyed. Decoding never fails: each byte iconv rejects
 * becomes U+FFFD. Encoding stops at the first failure other than running out of room and returns
 * false.
 */
#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>

namespace platform::text_codec {
namespace {

// The iconv name of a Firebird character set.
std::string IconvName(const std::string& fb) {
  // Prefix forms keep their number: WIN1251 becomes CP1251, ISO8859_2 becomes ISO-8859-2; a name
  // matched by no rule goes to iconv unchanged.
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
  if (fb == "TIS620") return "TIS-620";
  return fb;
}

// The value iconv_open returns when it cannot open a conversion.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

class TIconvCodec final : public TTextCodec {
 public:
  TIconvCodec(iconv_t to_utf8, iconv_t from_utf8) : to_utf8_(to_utf8), from_utf8_(from_utf8) {}
  ~TIconvCodec() override {
    iconv_close(to_utf8_);
    iconv_close(from_utf8_);
  }
  TIconvCodec(const TIconvCodec&) = delete;
  TIconvCodec& operator=(const TIconvCodec&) = delete;

  void ToUtf8(std::string_view bytes, std::string& out) override {
    Reset(to_utf8_);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    while (in_left > 0) {
      // Growth 4 per input byte leaves room for the longest UTF-8 sequence; on E2BIG the loop adds
      // more room and resumes where iconv stopped.
      if (Convert(to_utf8_, in, in_left, 4, out) == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        // A byte the set does not define: U+FFFD and go on after it.
        out.append("\xEF\xBF\xBD");
        ++in;
        --in_left;
        // Clears any shift state the rejected input left before the next call.
        Reset(to_utf8_);
      }
    }
  }

  bool FromUtf8(std::string_view utf8, std::string& out) override {
    Reset(from_utf8_);
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    while (in_left > 0) {
      // Out keeps what was converted before the failing character.
      if (Convert(from_utf8_, in, in_left, 2, out) == static_cast<size_t>(-1) && errno != E2BIG) {
        return false;
      }
    }
    return true;
  }

 private:
  static void Reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }
  // One iconv call from in into room appended to out (growth bytes for each
  // byte left); out keeps only what it wrote. iconv's result, with errno as
  // iconv left it.
  static size_t Convert(iconv_t cd, char*& in, size_t& in_left, size_t growth, std::string& out) {
    const size_t start = out.size();
    // With 1 byte left and growth 4 this gives 12 bytes of room; the 8 spare bytes cover small
    // remainders.
    out.resize(start + in_left * growth + 8);
    char* o = out.data() + start;
    size_t o_left = out.size() - start;
    const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    const int error = errno;
    // Shrinking by the unused room keeps only converted bytes; errno is put back afterwards so
    // callers test iconv's own error.
    out.resize(out.size() - o_left);
    errno = error;
    return r;
  }

  iconv_t to_utf8_;
  iconv_t from_utf8_;
};

}  // namespace

std::unique_ptr<TTextCodec> OpenConverter(const std::string& charset, std::string* why) {
  const std::string ic = IconvName(charset);
  const iconv_t to = iconv_open("UTF-8", ic.c_str());
  const iconv_t from = iconv_open(ic.c_str(), "UTF-8");
  // A half-opened pair is closed again; why is written without a null check, so callers pass a
  // valid pointer.
  if (to == kNoIconv || from == kNoIconv) {
    if (to != kNoIconv) iconv_close(to);
    if (from != kNoIconv) iconv_close(from);
    *why = UnknownCharsetText(charset);
    return nullptr;
  }
  return std::make_unique<TIconvCodec>(to, from);
}

}  // namespace platform::text_codec
