/*
 * The executable's path and the command-line arguments on Linux.
 */
#include <filesystem>

#include "platform/ProgramFolder.h"

namespace platform {

std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when /proc/self/exe cannot be read.
  return ec ? std::string() : p.string();
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // argv[0] is left out; argc of 1 or less gives an empty list.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace platform
