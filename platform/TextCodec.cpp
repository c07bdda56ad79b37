/*
 * Implements TTextCodec::Open: the name is upper-cased, the four pass-through sets get a codec
 * that appends bytes unchanged in both directions, and any other non-empty name goes to the
 * system's OpenConverter, whose reason is forwarded when it gives nullptr.
 */
#include "platform/TextCodec.h"

namespace platform {
namespace {

class TPassThrough final : public TTextCodec {
 public:
  bool PassThrough() const override { return true; }
  void ToUtf8(std::string_view bytes, std::string& out) override { out.append(bytes); }
  bool FromUtf8(std::string_view utf8, std::string& out) override {
    out.append(utf8);
    return true;
  }
};

}  // namespace

std::unique_ptr<TTextCodec> TTextCodec::Open(const std::string& charset, std::string* why) {
  std::string name = charset;
  // Only ASCII a to z are folded, so "win1251" is looked up as "WIN1251".
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name == "NONE" || name == "OCTETS" || name == "UTF8" || name == "UNICODE_FSS")
    return std::make_unique<TPassThrough>();
  std::string reason;
  // An empty name never reaches OpenConverter; its reason comes from UnknownCharsetText instead.
  auto codec = name.empty() ? nullptr : text_codec::OpenConverter(name, &reason);
  if (!codec && why) *why = name.empty() ? text_codec::UnknownCharsetText(name) : reason;
  return codec;
}

namespace text_codec {

std::string UnknownCharsetText(const std::string& charset) {
  return "Character set " + charset + " cannot be converted to UTF-8 here";
}

}  // namespace text_codec
}  // namespace platform
