/*
 * Converts seconds since the epoch to local broken-down time using localtime_s.
 */
#include "platform/LocalTm.h"

namespace platform {

void ToLocalTm(std::time_t secs, std::tm* out) { localtime_s(out, &secs); }

}  // namespace platform
