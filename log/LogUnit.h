// TLog: the asynchronous daily-file log engine.
//
// Any thread hands a line and a channel name to WriteLog; the line is stamped
// with the local time and pushed onto a bounded queue of 64 items. One writer
// thread, started by the first line, appends each item to its channel's file
// of the day it is written, "<Logs>/<channel><y>_<m>_<d>.txt", in UTF-16LE (byte-order mark on
// creation), one line "dd.mm.yyyy hh:nn:ss:zzz text" + CR LF each. Channel names that differ only
// in letter case share one file.
//
// Overflow policy: a caller waits at most PushTimeout (15000 ms) for room,
// then drops the line and reports "WriteLog TIMEOUT: " + text to the event
// log. Idle policy: when no line arrives for PopTimeout (5000 ms) the writer
// closes its files and runs one maintenance pass (delete .txt files older
// than 30 days, compress those older than one day and larger than 1 MiB, at
// most 10 actions a pass). Shutdown drops lines still queued.
//
// Files: a day's file is created exclusively, or appended to when another
// writer (thread or process) made it first, so no line of another writer is
// ever emptied away. A line always starts on a line of its own: after a
// write that failed half-way (a full disk) or a file left ending inside a
// line, the next write first ends the torn line.
//
// FatalLog writes one line synchronously on the caller's thread.
//
// Thread-safety: WriteLog and FatalLog from any thread. StartLog/Shutdown
// from the main thread at program start and end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"

struct TLogItem {
  platform::SystemTime dt;
  std::string Text;
  std::string LogName;
};

class TLog {
 public:
  // Creates the process-wide engine if there is none.
  static void StartLog();
  // Clears the process-wide reference, then destroys the engine.
  static void Shutdown();
  // The process-wide engine, or nullptr. The reference keeps the engine
  // alive while a caller hands it a line, even when Shutdown runs meanwhile.
  static std::shared_ptr<TLog> Instance();
  // Newest file in the engine's folder named prefix*.txt; "" when none.
  static std::string GetLastLogFile(const std::string& prefix);
  // Waits, at most limit, until the process-wide engine's writer has taken
  // every queued line; returns at once without an engine. A program about to
  // end calls it before Shutdown, which drops what is still queued (a line
  // the writer has taken is written before Shutdown returns).
  static void WaitForQueue(std::chrono::milliseconds limit);

  // log_dir: the folder the files go to; empty means
  // ProgramFolder() + "/Logs/". default_name: the channel of lines without
  // one; empty means the executable's base name.
  explicit TLog(std::string log_dir = "", std::string default_name = "");
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  void WriteLog(const std::string& text, const std::string& log_name);
  // Stops the engine: lines still queued are dropped, the writer ends, the
  // files close; later lines are ignored. The destructor calls it.
  void Close();
  // True once Close has begun.
  bool Closing() const;
  void FatalLog(const std::string& text, const std::string& log_name);

  bool DeleteOldLogs() const;
  void SetDeleteOldLogs(bool v);

  const std::string& LogDir() const { return log_dir_; }
  const std::string& DefaultLogName() const { return default_name_; }

  // Intervals; tests shorten them before the first line.
  void SetTimeouts(std::chrono::milliseconds push, std::chrono::milliseconds pop);

  // The file-compression switch used by maintenance; platform's by default.
  using CompressFn = bool (*)(const std::string& path, bool compress);
  void SetCompressFunction(CompressFn fn);

  // Counters for tests and benchmarks.
  std::uint64_t LinesWritten() const;
  std::uint64_t LinesDropped() const;
  std::uint64_t MaintenancePasses() const;
  // Lines waiting in the queue now.
  std::size_t QueueLength() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  std::string log_dir_;
  std::string default_name_;
};
