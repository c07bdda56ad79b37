// AnswerDebugLogRequest: one GET /DebugLog carried out, whatever server
// received it: the answer of AnswerDebugLogQuery (DebugLogQuery.h) for the
// raw query text and the current state, with its switch applied: the new
// state is stored in DebugLogEnabled (LogUnitEx.h) and the switch logged to
// the service and debug channels. Any thread.
#pragma once

#include <string_view>

#include "agent/DebugLogQuery.h"

TDebugLogAnswer AnswerDebugLogRequest(std::string_view query);
