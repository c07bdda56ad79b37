// The HTTP client of the debug-log switch, in a module of its own that the
// window loads only when the switch is first used: the client library and
// the TLS libraries it brings stay out of the window's start.
//
// OxbrinHttpGet(base_url, path, timeout_seconds, reason, reason_size): one
// GET of path on base_url ("http://host[:port]"), with timeout_seconds for the
// connection and for the response each. Returns kHttpGetDone when a response
// came (whatever its status; its body is dropped), otherwise the kind of
// failure, with the client library's own text in reason (NUL-terminated,
// cut to reason_size). Thread-safe; owns nothing after it returns.
#pragma once

#include <cstddef>

enum THttpGetResult : int {
  kHttpGetDone = 0,
  kHttpGetConnection = 1,
  kHttpGetConnectionTimeout = 2,
  kHttpGetRead = 3,
  kHttpGetWrite = 4,
  kHttpGetOther = 5,
};

inline constexpr char kHttpGetSymbol[] = "OxbrinHttpGet";

using THttpGetFn = int (*)(const char* base_url, const char* path, int timeout_seconds,
                           char* reason, std::size_t reason_size);

extern "C" int OxbrinHttpGet(const char* base_url, const char* path, int timeout_seconds,
                             char* reason, std::size_t reason_size);
