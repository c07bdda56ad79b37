// AnswerDebugLogQuery: what the agent answers to GET /DebugLog, from the
// query text exactly as it came in the request target (after '?').
//
// The query is split at '&' into fields; a field's name runs to its first
// '=' and its value is the rest (a field without '=' has the empty value).
// Names and values are decoded: "%XX" with two hexadecimal digits is that
// byte, '+' is a blank, anything else stands for itself. The first field
// named exactly "Enable" counts: its value in any letter case "true" or
// "false" switches the extra logging (Switch) and the answer is 200 with the
// new value; any other value answers 400 and switches nothing. Without such
// a field the answer is 200 with current.
//
// Pure function; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TDebugLogAnswer {
  int Status = 200;
  std::string Body;
  std::optional<bool> Switch;  // the new state, when the request sets one
};

TDebugLogAnswer AnswerDebugLogQuery(std::string_view query, bool current);
