// FbCharset: the connection character set of a Firebird session.
//
// TFbCharset converts between the program's UTF-8 and the connection
// character set. UTF8, UNICODE_FSS, NONE and OCTETS pass bytes unchanged;
// others (WIN1251, KOI8R, ISO8859_1, DOS866, ...) go through the system's
// converter (platform/TextCodec.h). A set the system cannot convert raises
// EDatabaseError when the object is made. Text that the connection
// character set cannot hold raises EDatabaseError "Cannot transliterate
// character between character sets"; bytes that are not valid in the
// connection character set become U+FFFD on the way in.
//
// One object per connection; not thread-safe (converter state).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

namespace db::firebird {

// Maximum bytes per character of a Firebird character set id (low byte of
// the metadata's charset number); 1 for unknown ids.
int MaxBytesPerChar(unsigned charset_id);

class TFbCharset {
 public:
  // name: the Firebird name ("WIN1251"); empty means NONE.
  explicit TFbCharset(const std::string& name);
  TFbCharset(const TFbCharset&) = delete;
  TFbCharset& operator=(const TFbCharset&) = delete;

  // The name sent as lc_ctype ("NONE" for an empty name).
  const std::string& Name() const { return name_; }
  bool PassThrough() const { return codec_->PassThrough(); }
  // Appends the UTF-8 form of bytes in the connection character set.
  void ToUtf8(std::string_view bytes, std::string& out);
  // Appends the connection-character-set form of UTF-8 text.
  void FromUtf8(std::string_view utf8, std::string& out);

 private:
  std::string name_;
  std::unique_ptr<platform::TTextCodec> codec_;
};

}  // namespace db::firebird
