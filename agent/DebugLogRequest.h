// DebugLogRequest: what GET /DebugLog answers, whatever server carries it.
//
// enable: the value of the query parameter Enable, nullptr when absent.
// "true"/"false" in any letter case switch DebugLogEnabled (LogUnitEx.h) and
// log the switch to the service and debug channels; any other value answers
// 400 and changes nothing. The body is then the current value ("true" or
// "false") or the reason of the 400. Any thread.
#pragma once

#include <string>

struct TDebugLogAnswer {
  int Status = 200;
  std::string Body;
};

TDebugLogAnswer AnswerDebugLog(const std::string* enable);
