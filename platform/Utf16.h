// Conversions between the program's UTF-8 text and UTF-16LE bytes, for the
// files that are kept in UTF-16 (log files, UTF-16 profile files).
// Invalid input never throws: bad sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 text to UTF-16LE bytes (no byte-order mark).
std::string Utf8ToUtf16Le(std::string_view utf8);
// UTF-16LE bytes (no byte-order mark) to UTF-8; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace platform
