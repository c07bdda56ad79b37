// LocalTm: the C library's broken-down local time, reentrant on every
// system (localtime_r here, localtime_s on Windows). Any thread.
#pragma once

#include <ctime>

namespace platform {

void ToLocalTm(std::time_t secs, std::tm* out);

}  // namespace platform
