/*
 * Gives the program its named log channels and turns exceptions, debug text and GUI text into
 * single lines handed to the process-wide engine through LogToChannel; each procedure builds its
 * text, adds a thread prefix where the channel needs one, and returns without waiting.
 */
#include "log/LogUnitEx.h"

#include "log/LogUnit.h"
#include "platform/Exception.h"
#include "platform/Thread.h"

const std::string ServiceLogName = "CorvenaOxbrin_Service";
const std::string WorkLogName = "CorvenaOxbrin_Work";
const std::string ErrorLogName = "CorvenaOxbrin_Error";
const std::string DebugLogName = "CorvenaOxbrin_Debug";
const std::string FatalLogName = "CorvenaOxbrin_Fatal";
const std::string GUILogName = "CorvenaOxbrin_GUI";
const std::string AutoTestLogName = "CorvenaOxbrin_AutoTest";
const std::string TempLogName = "TempCorvenaOxbrin";

std::atomic<bool> DebugLogEnabled{false};

void LogToChannel(const std::string& text, const std::string& log_name) {
  // The shared reference that Instance returns keeps the engine alive through this WriteLog, even
  // if Shutdown runs at the same time.
  if (auto log = TLog::Instance()) log->WriteLog(text, log_name);
}

std::string ThreadPrefix() {
  if (platform::IsMainThread()) return "[main]: ";
  std::string prefix = "[";
  // For a thread whose id is 4242 the prefix is "[4242]: ".
  prefix += std::to_string(platform::CurrentThreadId());
  prefix += "]: ";
  return prefix;
}

void LogException(const std::exception& e, const std::string& extra_info) {
  try {
    // The cast also matches any class derived from EAbort, so those exceptions are skipped without
    // a line.
    if (dynamic_cast<const EAbort*>(&e)) return;
    std::string text =
        ThreadPrefix() + "Raised exception " + ExceptionClassName(e) + " with message: " + e.what();
    if (!extra_info.empty()) text += "\r\nExtraInfo:\r\n" + extra_info;
    if (auto* own = dynamic_cast<const Exception*>(&e)) {
      std::string trace = own->StackTrace();
      if (!trace.empty()) text += "\r\nStackTrace:\r\n" + trace;
    }
    LogToChannel(text, ErrorLogName);
  } catch (...) {
    // Reporting never raises into its caller.
  }
}

void LogDebug(const std::string& text, bool force) {
  if (!force && !DebugLogEnabled.load(std::memory_order_relaxed)) return;
  LogToChannel(ThreadPrefix() + text, DebugLogName);
}

void LogGUI(const std::string& text) { LogToChannel(text, GUILogName); }
