// LogText: what the log engine wrote for one channel, as the tests read it.
#pragma once

#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "platform/Utf16.h"

// The text of the files in folder's Logs whose names start with prefix (a
// channel's daily files), as UTF-8 without their byte-order marks; "" when
// there are none.
inline std::string ReadChannelLog(const std::string& folder, const std::string& prefix) {
  std::string text;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder + "/Logs", ec)) {
    if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
    const std::string bytes = ReadFileBytes(e.path().string());
    if (bytes.size() >= 2) text += platform::Utf16LeToUtf8(bytes.substr(2));
  }
  return text;
}
