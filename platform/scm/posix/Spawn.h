// Spawn: the detached processes of the POSIX service manager, and telling
// one process from a later one that got the same pid.
//
// - ProcessStartTime: when a process started (clock ticks since boot, field
//   22 of /proc/<pid>/stat); 0 when there is no such process or it has
//   already ended (a zombie). A pid plus its start time names one process
//   for good, even after the pid is reused.
// - SpawnDetached: runs a program in a new session, not a child of the
//   caller (double fork), standard streams on /dev/null, working folder "/",
//   signal mask and SIGPIPE/SIGCHLD reset; reports its pid or why exec failed.
//
// Internal to the POSIX backend (and its tests). Safe to call from any
// thread: between fork and exec only async-signal-safe calls are made.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::uint64_t ProcessStartTime(pid_t pid);

// argv[0] is the program's path. extra_env: "NAME=value" texts added to (and
// overriding) the caller's environment. Returns 0 and sets *pid, or errno.
int SpawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                  pid_t* pid);

}  // namespace platform
