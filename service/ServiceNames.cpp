/*
 * Composes the service's key and display names from the user's part; both follow the same rule.
 */
#include "service/ServiceNames.h"

std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

std::string ComposeServiceName(const std::string& user_part) {
  std::string part = TrimBlanks(user_part);
  // Example: " main " gives "OxbrinService_main"; " " gives "OxbrinService".
  return part.empty() ? kDefaultServiceName : kDefaultServiceName + "_" + part;
}

std::string ComposeDisplayName(const std::string& user_part) {
  return ComposeServiceName(user_part);
}
