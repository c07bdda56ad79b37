/*
 * Converts between UTF-8 text and UTF-16LE bytes by hand, one code point at a time. UTF-8 to
 * UTF-16 validates each sequence and writes one unit or a surrogate pair, low byte first; the
 * reverse reads two bytes per unit, joins valid surrogate pairs and re-encodes as UTF-8. Malformed
 * input becomes U+FFFD, never an error.
 */
#include "platform/Utf16.h"

#include <cstdint>

namespace platform {
namespace {

// Low byte first: 0x20AC is written as the bytes AC 20.
void PutUnit(std::string& out, std::uint16_t u) {
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

// Picks 1 to 4 bytes by range; U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
void PutUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Utf8ToUtf16Le(std::string_view s) {
  std::string out;
  // Exact for pure ASCII input, which takes two bytes per input byte.
  out.reserve(s.size() * 2);
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // the common case: one unit, high byte zero
      out.push_back(static_cast<char>(c));
      out.push_back('\0');
      ++i;
      continue;
    }
    // len stays 0 for a stray continuation byte or a lead of 0xF8 and above, which makes ok false
    // below.
    std::uint32_t cp = 0xFFFD;
    int len = 0;
    if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    }
    // A sequence cut off by the end of the input counts as invalid.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (C0 80 for NUL), values past U+10FFFF and encoded surrogates.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
    }
    if (!ok) {
      PutUnit(out, 0xFFFD);
      // Only the lead byte is skipped, so the bytes after it are examined again; each stray
      // continuation byte then yields its own U+FFFD.
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; the high unit is 0xD800|0x3D = 0xD83D and the low unit
      // 0xDC00|0x200 = 0xDE00.
      cp -= 0x10000;
      PutUnit(out, static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
      PutUnit(out, static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      PutUnit(out, static_cast<std::uint16_t>(cp));
    }
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view b) {
  std::string out;
  out.reserve(b.size() / 2);
  // Whole units only, so an odd last byte is never read.
  std::size_t n = b.size() / 2;
  auto unit = [&](std::size_t k) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[2 * k]) |
                                      (static_cast<unsigned char>(b[2 * k + 1]) << 8));
  };
  for (std::size_t k = 0; k < n; ++k) {
    std::uint32_t u = unit(k);
    // A high surrogate is joined only with a low one right after it; a lone surrogate of either
    // kind becomes U+FFFD and the next unit is read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      std::uint32_t lo = unit(++k);
      PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      PutUtf8(out, 0xFFFD);
    } else {
      PutUtf8(out, u);
    }
  }
  return out;
}

}  // namespace platform
