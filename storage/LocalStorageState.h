// The storage's process-wide state, shared by LocalStorage.cpp (files) and
// LocalStorageService.cpp (recount, free space, service thread). Private to
// the storage library and its tests.
//
// The state object is created on first use and never destroyed, so a
// service thread still running while the process ends never touches a
// destroyed object. Texts and the handler are guarded by Mu; numbers are
// atomics; the service thread's own control block is shared with the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/FileMove.h"
#include "storage/LocalStorage.h"

namespace storage {

using TFreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::string& Folder)>;
// Puts a folder's entries on the disk: 0 or the system's error number.
using TFolderFlush = int (*)(const std::string& Folder);

// The manual-reset event and the stop request of one service thread.
struct TServiceControl {
  std::mutex Mu;
  std::condition_variable Cv;
  bool Signalled = false;
  std::atomic<bool> Terminated{false};
  std::atomic<bool> Running{true};
  std::atomic<std::uint64_t> Passes{0};

  void Signal();
  // Waits until signalled or Interval has passed; true when signalled.
  bool Wait(std::chrono::milliseconds Interval);
};

struct TStorageState {
  std::mutex Mu;  // guards the texts, the handler and the notice times
  std::string FRoot;
  std::string FRootPath;
  std::string FRootOldPath;
  TStorageNotifyEvent FOnStorageNotify;
  platform::SystemTime FLastExhaustedNotify{};
  platform::SystemTime FLastLowSpaceNotify{};
  TFreeSpaceQuery FFreeSpaceQuery;

  std::atomic<bool> FVolTransRun{false};
  std::atomic<std::int64_t> FQuota{0};
  std::atomic<std::int64_t> FCurrentSize{0};
  std::atomic<std::int64_t> FWarningSpace{0};
  std::atomic<bool> FFlushWrites{true};
  // Stored files are written as unnamed files where the file system has them
  // (tests switch this off to run the named-temporary-file way).
  std::atomic<bool> FUseUnnamedFiles{true};
  std::atomic<std::int64_t> FServiceIntervalMs{7200000};
  // The platform's folder flush; tests put in one that fails.
  std::atomic<TFolderFlush> FFolderFlush{nullptr};

  TFolderFlush FlushFolder() {
    TFolderFlush f = FFolderFlush.load(std::memory_order_relaxed);
    return f ? f : &platform::TryFlushFolder;
  }

  // Touched only by Initialize / Finalize (one thread, see LocalStorage.h).
  std::shared_ptr<TServiceControl> FServiceEvent;
  std::thread FServiceThread;

  std::string RootPath() {
    std::lock_guard lock(Mu);
    return FRootPath;
  }
  std::string RootOldPath() {
    std::lock_guard lock(Mu);
    return FRootOldPath;
  }
};

TStorageState& State();

// The control block of the service thread when called on it, else nullptr.
TServiceControl* CurrentServiceControl();

inline constexpr std::int64_t kGiB = 1073741824;

}  // namespace storage
