// Log channels and exception reports.
//
// The channel names below are the first part of each channel's daily file
// name. Every procedure here builds one text and hands it to LogToChannel,
// the single entry into the log engine (TLog): nothing here touches files or
// waits, nothing raises, and every procedure may be called from any thread.
// Before TLog::StartLog and after TLog::Shutdown lines are dropped.
#pragma once

#include <atomic>
#include <exception>
#include <string>

extern const std::string ServiceLogName;   // "CorvenaOxbrin_Service"
extern const std::string WorkLogName;      // "CorvenaOxbrin_Work"
extern const std::string ErrorLogName;     // "CorvenaOxbrin_Error"
extern const std::string DebugLogName;     // "CorvenaOxbrin_Debug"
extern const std::string FatalLogName;     // "CorvenaOxbrin_Fatal"
extern const std::string GUILogName;       // "CorvenaOxbrin_GUI"
extern const std::string AutoTestLogName;  // "CorvenaOxbrin_AutoTest"
extern const std::string TempLogName;      // "TempCorvenaOxbrin"

// When true every LogDebug line is written; when false only forced ones.
extern std::atomic<bool> DebugLogEnabled;

// Hands one line to the process-wide engine, or drops it when there is none.
void LogToChannel(const std::string& text, const std::string& log_name);

// "[main]: " on the main thread, "[<thread id>]: " elsewhere.
std::string ThreadPrefix();

// Reports e to ErrorLogName: prefix + "Raised exception <class> with message:
// <message>", then "ExtraInfo:" and extra_info on their own lines when
// extra_info is not empty. EAbort and its descendants are not reported.
void LogException(const std::exception& e, const std::string& extra_info = "");

// Writes prefix + text to DebugLogName when force or DebugLogEnabled.
void LogDebug(const std::string& text, bool force = false);

// Writes text unchanged to GUILogName.
void LogGUI(const std::string& text);
