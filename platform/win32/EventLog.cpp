#include "platform/EventLog.h"

#include <windows.h>

#include <atomic>

#include "platform/win32/WideText.h"

namespace platform {
namespace {
std::atomic<EventLogHook> g_hook{nullptr};
}  // namespace

TEventSource::TEventSource(std::string source) : source_(std::move(source)) {}

TEventSource::~TEventSource() = default;

void TEventSource::Report(const std::string& text, std::uint16_t type, std::uint16_t category,
                          std::uint32_t event_id) {
  // Reports are rare (a log line that could not be queued): the source is
  // registered for each one and released at once.
  if (HANDLE source = ::RegisterEventSourceW(nullptr, win32::Widen(source_).c_str())) {
    const std::wstring wide = win32::Widen(text);
    const wchar_t* strings[] = {wide.c_str()};
    ::ReportEventW(source, type, category, event_id, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
  }
  if (auto hook = g_hook.load()) hook(source_, text);
}

void SetEventLogHook(EventLogHook hook) { g_hook.store(hook); }

}  // namespace platform
