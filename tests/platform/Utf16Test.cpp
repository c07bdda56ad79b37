/*
 * Checks the UTF-8 and UTF-16LE converters: text round-trips unchanged, code units come out low
 * byte first, and malformed input in either direction becomes U+FFFD.
 */
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16Test, RoundTripsEveryPlane) {
  const std::string texts[] = {"", "ascii", "Настройки сервера", "€ and 😀", "a\r\nb"};
  for (const std::string& t : texts) {
    EXPECT_EQ(platform::Utf16LeToUtf8(platform::Utf8ToUtf16Le(t)), t);
  }
  EXPECT_EQ(platform::Utf8ToUtf16Le("A"), std::string("A\0", 2));
  // U+1F600 needs the surrogate pair D83D DE00, each unit written low byte first.
  EXPECT_EQ(platform::Utf8ToUtf16Le("😀"), std::string("\x3D\xD8\x00\xDE", 4));
}

TEST(Utf16Test, BadInputBecomesReplacementCharacters) {
  EXPECT_EQ(platform::Utf8ToUtf16Le("\xC3"), "\xFD\xFF");                          // cut sequence
  // Each byte of an overlong form yields its own replacement.
  EXPECT_EQ(platform::Utf8ToUtf16Le("\xC0\xAF"), "\xFD\xFF\xFD\xFF");              // overlong
  EXPECT_EQ(platform::Utf16LeToUtf8(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(platform::Utf16LeToUtf8(std::string("A\0B", 3)), "A");  // odd byte dropped
}

}  // namespace
