// ServiceNames: how the agent's service is named.
//
// The key name is "OxbrinService", or "OxbrinService_" + the user's part
// when that part, trimmed, is not empty; the display name is composed the
// same way from its own user part. Trimming removes blanks and control
// characters (bytes up to 0x20) at both ends. Pure functions.
#pragma once

#include <string>

inline const std::string kDefaultServiceName = "OxbrinService";

std::string TrimBlanks(const std::string& s);
std::string ComposeServiceName(const std::string& user_part);
std::string ComposeDisplayName(const std::string& user_part);
