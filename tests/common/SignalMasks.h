// Signal masks of a running process, read from /proc: whether every thread
// keeps SIGTERM and SIGINT blocked but the one that waits for them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Whether signal s is set in a /proc status mask line ("SigBlk:\t0000...").
inline bool MaskHas(const std::string& line, int s) {
  const auto tab = line.find_first_of("\t ");
  if (tab == std::string::npos) return false;
  const unsigned long long mask = std::stoull(line.substr(tab + 1), nullptr, 16);
  return (mask >> (s - 1)) & 1u;
}

// The SigBlk lines of every thread of pid but the one named
// "oxbrin-signals" (which unblocks them while it waits).
inline std::vector<std::string> ThreadMasks(pid_t pid) {
  std::vector<std::string> masks;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name == "oxbrin-signals") continue;
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(line);
    }
  }
  return masks;
}

// The masks of threads that would let SIGTERM or SIGINT reach a handler.
inline std::vector<std::string> ThreadsTakingTerminationSignals(pid_t pid) {
  std::vector<std::string> open;
  for (const auto& m : ThreadMasks(pid)) {
    if (!MaskHas(m, SIGTERM) || !MaskHas(m, SIGINT)) open.push_back(m);
  }
  return open;
}
