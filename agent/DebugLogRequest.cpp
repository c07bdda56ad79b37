/*
 * Applies a parsed debug-log answer: a requested switch updates DebugLogEnabled and is logged on
 * the service and debug channels. A query without Enable only returns the current state.
 */
#include "agent/DebugLogRequest.h"

#include "log/LogUnitEx.h"

TDebugLogAnswer AnswerDebugLogRequest(std::string_view query) {
  TDebugLogAnswer answer = AnswerDebugLogQuery(query, DebugLogEnabled.load());
  if (answer.Switch) {
    const bool on = *answer.Switch;
    DebugLogEnabled.store(on);
    const std::string text =
        std::string("DebugLog switched ") + (on ? "on" : "off") + " by HTTP request";
    LogToChannel(text, ServiceLogName);
    LogDebug(text, true);
  }
  return answer;
}
