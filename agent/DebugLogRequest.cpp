#include "agent/DebugLogRequest.h"

#include <cctype>

#include "log/LogUnitEx.h"

TDebugLogAnswer AnswerDebugLog(const std::string* enable) {
  if (enable) {
    std::string v = *enable;
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v != "true" && v != "false") return {400, "Enable must be true or false"};
    const bool on = v == "true";
    DebugLogEnabled.store(on);
    const std::string text =
        std::string("DebugLog switched ") + (on ? "on" : "off") + " by HTTP request";
    LogToChannel(text, ServiceLogName);
    LogDebug(text, true);
  }
  return {200, DebugLogEnabled.load() ? "true" : "false"};
}
