/*
 * Reports events to syslog, mapping Warning and Information to their priorities and every other
 * type to LOG_ERR, then hands source and text to an optional process-wide hook.
 */
#include "platform/EventLog.h"

#include <syslog.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {
std::atomic<EventLogHook> g_hook{nullptr};
std::mutex g_syslog_mu;  // openlog/syslog share the process's one ident
}  // namespace

TEventSource::TEventSource(std::string source) : source_(std::move(source)) {}

TEventSource::~TEventSource() = default;

void TEventSource::Report(const std::string& text, std::uint16_t type, std::uint16_t category,
                          std::uint32_t event_id) {
  int priority = LOG_ERR;
  if (type == static_cast<std::uint16_t>(EventType::Warning)) priority = LOG_WARNING;
  if (type == static_cast<std::uint16_t>(EventType::Information)) priority = LOG_INFO;
  {
    // openlog, syslog and closelog run as one unit so another source cannot change the ident
    // between them.
    std::lock_guard lock(g_syslog_mu);
    // syslog keeps the ident pointer; source_ lives as long as this object.
    ::openlog(source_.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    ::syslog(priority, "%s (category %u, event %u)", text.c_str(), unsigned(category),
             unsigned(event_id));
    ::closelog();
  }
  // The hook is read once and called outside the lock; SetEventLogHook may swap it from any
  // thread.
  if (auto hook = g_hook.load()) hook(source_, text);
}

void SetEventLogHook(EventLogHook hook) { g_hook.store(hook); }

}  // namespace platform
