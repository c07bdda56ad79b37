// Utf8Path: file system paths to and from the program's UTF-8 text.
//
// A std::filesystem::path made from a char string takes it in the C
// library's code page on Windows (ANSI), while its string() answers UTF-8:
// a name outside ASCII comes back changed, and files under it are not
// found. These convert as UTF-8 on every system (unchanged on POSIX).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace platform
