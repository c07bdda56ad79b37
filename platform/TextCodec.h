// TextCodec: text in a database character set to and from the program's
// UTF-8 (iconv here, the code page calls on Windows).
//
// TTextCodec::Open(charset) takes a Firebird character set name in any
// letter case (WIN1251, DOS866, KOI8R, ISO8859_1, SJIS_0208, ...). NONE,
// OCTETS, UTF8 and UNICODE_FSS give a codec that passes bytes unchanged
// (PassThrough). A name this system cannot convert gives nullptr with the
// reason in *why ("Character set X cannot be converted to UTF-8 here").
// - ToUtf8 appends the UTF-8 form of bytes in the set; a byte the set does
//   not define becomes U+FFFD and the conversion goes on after it.
// - FromUtf8 appends the set's form of UTF-8 text; it answers false when a
//   character has no form in the set (or the text is no valid UTF-8), and
//   out then holds an unspecified part of the text.
//
// One codec per user; a codec is not thread-safe, Open is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TTextCodec {
 public:
  static std::unique_ptr<TTextCodec> Open(const std::string& charset, std::string* why);

  virtual ~TTextCodec() = default;
  virtual bool PassThrough() const { return false; }
  virtual void ToUtf8(std::string_view bytes, std::string& out) = 0;
  virtual bool FromUtf8(std::string_view utf8, std::string& out) = 0;
};

namespace text_codec {

// Each system's part of Open: a converter for an upper-case name that is
// not passed through; nullptr with *why for a name it does not know.
std::unique_ptr<TTextCodec> OpenConverter(const std::string& charset, std::string* why);

// The reason Open gives for a name it does not know.
std::string UnknownCharsetText(const std::string& charset);

}  // namespace text_codec

}  // namespace platform
