/*
 * Builds a random version-4 GUID from 16 random bytes and writes it as hyphenated upper-case hex.
 */
#include "autoconfig/Guid.h"

#include <array>

#include "crypto/LibCrypto.h"
#include "platform/Exception.h"

std::string NewGuidText() {
  std::array<unsigned char, 16> b{};
  if (crypto::LibCrypto().RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    throw Exception("Cannot create a GUID: the random generator failed");
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[b[i] >> 4];
    text += digits[b[i] & 0x0F];
  }
  return text;
}
