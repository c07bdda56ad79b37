// Thread identity for log prefixes.
#pragma once

#include <cstdint>

namespace platform {

// The operating system's id of the calling thread (gettid on Linux).
std::uint64_t CurrentThreadId();
// True on the process's main thread (the one that runs main()).
bool IsMainThread();
// Asks the scheduler to run the calling thread at the lowest priority.
void SetCurrentThreadLowestPriority();

}  // namespace platform
