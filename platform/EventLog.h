// EventLog: the operating system's error report of last resort.
//
// Used when a log line cannot be queued. On Linux the report goes to syslog
// with the source as the ident at priority LOG_ERR (warning and information
// types map to LOG_WARNING and LOG_INFO). Never raises. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class EventType : std::uint16_t { Error = 1, Warning = 2, Information = 4 };

// A registered event source: the handle of the Windows event log, an open
// syslog ident here. Closing happens in the destructor.
class TEventSource {
 public:
  explicit TEventSource(std::string source);
  ~TEventSource();
  TEventSource(const TEventSource&) = delete;
  TEventSource& operator=(const TEventSource&) = delete;
  // Reports one event with the given type, category and id and a single text.
  void Report(const std::string& text, std::uint16_t type, std::uint16_t category,
              std::uint32_t event_id);

 private:
  std::string source_;
};

// Stand-in hook for tests: when set, every report is also handed to it.
using EventLogHook = void (*)(const std::string& source, const std::string& text);
void SetEventLogHook(EventLogHook hook);

}  // namespace platform
