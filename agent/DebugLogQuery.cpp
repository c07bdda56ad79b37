/*
 * Turns the raw query text of a debug-log request into a TDebugLogAnswer. It splits the text at
 * '&', decodes each field's name and value, and lets the first field named Enable decide the
 * status, the body and the switch. It touches no shared state.
 */
#include "agent/DebugLogQuery.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 &&
               HexDigit(s[i + 2]) >= 0) {
      // "%41" gives one byte from its two hex digits and skips them. A '%' followed by fewer than
      // two hex digits, such as a trailing "%4", is copied as it stands.
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

TDebugLogAnswer AnswerDebugLogQuery(std::string_view query, bool current) {
  TDebugLogAnswer answer;
  std::size_t start = 0;
  // The <= makes an empty query, or a trailing '&', still yield one empty field, which matches no
  // name and ends the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view field = query.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = field.find('=');
    // Only the name is compared with its case kept; "enable=true" is skipped, while the value
    // below is lowercased.
    if (Decode(field.substr(0, eq)) != "Enable") continue;
    const std::string value = AsciiLower(
        Decode(eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1)));
    if (value != "true" && value != "false") {
      answer.Status = 400;
      answer.Body = "Enable must be true or false";
      return answer;
    }
    answer.Switch = value == "true";
    answer.Body = value;
    return answer;
  }
  answer.Body = current ? "true" : "false";
  return answer;
}
