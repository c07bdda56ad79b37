// WideText: the program's UTF-8 text to and from the UTF-16 text of the
// Win32 "W" calls. Invalid input never throws: bad sequences become U+FFFD.
// Pure functions, any thread.
#pragma once

#include <string>

namespace platform::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* text, std::size_t length);
std::string Narrow(const std::wstring& text);
// A null-terminated wide text, or "" for nullptr.
std::string NarrowZ(const wchar_t* text);

}  // namespace platform::win32
