#include "platform/Thread.h"

#include <windows.h>

namespace platform {
namespace {
// Static initialisation runs on the thread that runs main().
const DWORD g_main_thread = ::GetCurrentThreadId();
}  // namespace

std::uint64_t CurrentThreadId() { return ::GetCurrentThreadId(); }

bool IsMainThread() { return ::GetCurrentThreadId() == g_main_thread; }

void SetCurrentThreadLowestPriority() {
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

}  // namespace platform
