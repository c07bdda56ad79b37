// Database character sets to and from UTF-8, the same answers on every
// system: the converter differs (iconv here, code pages on Windows).
#include <gtest/gtest.h>

#include "platform/TextCodec.h"

namespace {

struct TRoundTrip {
  const char* charset;
  std::string utf8;
  std::string bytes;
  bool pass_through;
};

TEST(TextCodecTest, TextGoesBothWaysInEachSet) {
  const TRoundTrip cases[] = {
      {"WIN1251", "Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", false},
      {"win1251", "Ёж", "\xA8\xE6", false},
      {"WIN1252", "café €5",
       "caf\xE9 \x80"
       "5",
       false},
      {"DOS866", "Да", "\x84\xA0", false},
      {"KOI8R", "Да", "\xE4\xC1", false},
      {"ISO8859_1", "Grüße",
       "Gr\xFC\xDF"
       "e",
       false},
      {"SJIS_0208", "日本", "\x93\xFA\x96\x7B", false},
      {"UTF8", "Привет", "Привет", true},
      {"UNICODE_FSS", "Привет", "Привет", true},
      {"NONE", "\xFF\x01x", "\xFF\x01x", true},
      {"octets", std::string("\0\xFE", 2), std::string("\0\xFE", 2), true},
  };
  for (const TRoundTrip& c : cases) {
    SCOPED_TRACE(c.charset);
    std::string why;
    auto codec = platform::TTextCodec::Open(c.charset, &why);
    ASSERT_NE(codec, nullptr) << why;
    EXPECT_EQ(codec->PassThrough(), c.pass_through);
    // Both directions append to what the caller holds.
    std::string to_utf8 = "<";
    codec->ToUtf8(c.bytes, to_utf8);
    EXPECT_EQ(to_utf8, "<" + c.utf8);
    std::string from_utf8 = "<";
    EXPECT_TRUE(codec->FromUtf8(c.utf8, from_utf8));
    EXPECT_EQ(from_utf8, "<" + c.bytes);
  }
}

TEST(TextCodecTest, CharactersASetLacksAreRefusedNotReplaced) {
  const struct {
    const char* charset;
    std::string utf8;
  } cases[] = {
      {"WIN1251", "日"}, {"WIN1251", "ok \xFF not UTF-8"}, {"KOI8R", "5 €"}, {"ISO8859_1", "Я"},
      {"WIN1252", "Ω"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " " + c.utf8);
    auto codec = platform::TTextCodec::Open(c.charset, nullptr);
    ASSERT_NE(codec, nullptr);
    std::string out;
    EXPECT_FALSE(codec->FromUtf8(c.utf8, out));
    EXPECT_EQ(out.find('?'), std::string::npos) << out;
  }
}

TEST(TextCodecTest, BytesASetLeavesUndefinedBecomeReplacementCharacters) {
  // A single-byte set's holes, which Windows alone would decode to
  // look-alikes; ISO 8859 defines the same bytes as controls.
  const struct {
    const char* charset;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"WIN1251",
       "a\x98"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"WIN1252", "\x81\x8D\x80", "\xEF\xBF\xBD\xEF\xBF\xBD€"},
      {"ISO8859_1", "\x81", "\xC2\x81"},
      {"ASCII", "a\xC1", "a\xEF\xBF\xBD"},
      {"WIN1253", "\xAA\xE1", "\xEF\xBF\xBDα"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    auto codec = platform::TTextCodec::Open(c.charset, nullptr);
    ASSERT_NE(codec, nullptr);
    std::string out;
    codec->ToUtf8(c.bytes, out);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(TextCodecTest, BrokenBytesBecomeReplacementCharacters) {
  auto codec = platform::TTextCodec::Open("SJIS_0208", nullptr);
  ASSERT_NE(codec, nullptr);
  std::string out;
  // A lead byte without its second byte, at the end and in the middle;
  // the conversion goes on after it.
  codec->ToUtf8("\x93\xFA\x93", out);
  EXPECT_EQ(out, "日\xEF\xBF\xBD");
  out.clear();
  codec->ToUtf8("a\x96 \x93\xFA", out);
  EXPECT_EQ(out, "a\xEF\xBF\xBD 日");
}

TEST(TextCodecTest, UnknownSetsAreNamedInTheReason) {
  for (const char* name : {"KLINGON", "WIN9999", ""}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_EQ(platform::TTextCodec::Open(name, &why), nullptr);
    EXPECT_NE(why.find("cannot be converted to UTF-8"), std::string::npos) << why;
    EXPECT_NE(why.find(name), std::string::npos) << why;
  }
}

}  // namespace
