// Helpers for the log engine tests: reading UTF-16 log files back, file
// names of a day, waiting for the writer, and a FIFO that holds the writer
// inside open() until the test lets it go.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "platform/Clock.h"
#include "platform/Utf16.h"

// The day file of a channel: "<dir><channel><y>_<m>_<d>.txt".
inline std::string DayFile(const std::string& dir, const std::string& channel, int y, int m,
                           int d) {
  return dir + channel + std::to_string(y) + "_" + std::to_string(m) + "_" + std::to_string(d) +
         ".txt";
}

// A log file as UTF-8 text; "<no BOM>" in front when the mark is missing.
inline std::string ReadLogText(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  if (bytes.compare(0, 2, "\xFF\xFE") != 0) return "<no BOM>" + platform::Utf16LeToUtf8(bytes);
  return platform::Utf16LeToUtf8(bytes.substr(2));
}

// The physical lines of a log file (split on CR LF).
inline std::vector<std::string> ReadLogLines(const std::string& path) {
  std::string text = ReadLogText(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Polls cond every millisecond for at most 10 s of real time.
inline bool WaitFor(const std::function<bool()>& cond) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

#ifndef _WIN32
// A named pipe at a log file's path: the writer blocks opening it until
// Release() opens the reading end; the reader then drains what arrives.
class WriterGate {
 public:
  explicit WriterGate(std::string path) : path_(std::move(path)) {
    ::signal(SIGPIPE, SIG_IGN);  // a write after the reader left must not end the test
    ::mkfifo(path_.c_str(), 0644);
  }
  ~WriterGate() {
    Release();
    if (drain_.joinable()) {
      stop_ = true;
      drain_.join();
    }
    if (fd_ >= 0) ::close(fd_);
  }
  void Release() {
    if (fd_ >= 0) return;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    drain_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        if (::read(fd_, buf, sizeof buf) <= 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};
#define SKIP_WITHOUT_WRITER_GATE() (void)0
#else
// Windows keeps no named pipe at a file's path: tests that hold the writer
// inside open() run on Linux only (they skip before using the gate).
class WriterGate {
 public:
  explicit WriterGate(std::string) {}
  void Release() {}
};
#define SKIP_WITHOUT_WRITER_GATE() GTEST_SKIP() << "no writer gate on this system"
#endif
