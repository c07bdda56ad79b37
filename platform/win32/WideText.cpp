/*
 * Converts between UTF-8 std::string and UTF-16 std::wstring with the Win32 code-page calls, in
 * two passes each: the first call, given no buffer, returns the length needed, and the second
 * fills a string of exactly that length.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

#include <cwchar>

namespace platform::win32 {

std::wstring Widen(const std::string& utf8) {
  // Empty input returns at once, because a length of 0 makes the conversion calls fail.
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

std::string NarrowZ(const wchar_t* text) {
  return text ? Narrow(text, std::wcslen(text)) : std::string();
}

}  // namespace platform::win32
