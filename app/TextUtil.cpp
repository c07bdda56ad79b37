#include "app/TextUtil.h"

#include <QLineEdit>

namespace {
bool IsBlankOrControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}
}  // namespace

std::string TrimText(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(s[b])) ++b;
  while (e > b && IsBlankOrControl(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimmedText(const QLineEdit* edit) { return TrimText(FromQ(edit->text())); }
