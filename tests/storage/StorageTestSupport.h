// Test access to the storage's private parts and a fixture that gives each
// test a fresh program folder with the storage reset to its start state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/TempDir.h"
#include "platform/DiskSpace.h"
#include "platform/ProgramFolder.h"
#include "platform/Utf8Path.h"
#include "storage/LocalStorage.h"
#include "storage/LocalStorageState.h"

struct LocalStorageTestPeer {
  // Stops the service thread and puts every class-level value back to its
  // start value.
  static void Reset() {
    TLocalStorage::Finalize();
    auto& s = storage::State();
    {
      std::lock_guard lock(s.Mu);
      s.FRoot.clear();
      s.FRootPath.clear();
      s.FRootOldPath.clear();
      s.FOnStorageNotify = nullptr;
      s.FLastExhaustedNotify = {};
      s.FLastLowSpaceNotify = {};
      s.FFreeSpaceQuery = [](const std::string& f) { return platform::AvailableBytes(f); };
    }
    s.FVolTransRun = false;
    s.FQuota = 0;
    s.FCurrentSize = 0;
    s.FWarningSpace = 0;
    s.FFlushWrites = true;
    s.FUseUnnamedFiles = true;
    s.FServiceIntervalMs = 7200000;
    s.FFolderFlush = nullptr;
  }

  // The folder flush after a save; nullptr puts the platform's back.
  static void SetFolderFlush(storage::TFolderFlush f) { storage::State().FFolderFlush = f; }

  // Off: stored files are written under a temporary name in Temp and
  // renamed, the way taken where the file system has no unnamed files.
  static void SetUseUnnamedFiles(bool on) { storage::State().FUseUnnamedFiles = on; }
  static void CheckFreeSpace() { TLocalStorage::CheckFreeSpace(); }
  static bool NotifyUser(const std::string& text) { return TLocalStorage::NotifyUser(text); }
  static std::int64_t CurrentSize() { return storage::State().FCurrentSize.load(); }
  static void SetCurrentSize(std::int64_t v) { storage::State().FCurrentSize = v; }
  static void SetFreeSpaceQuery(storage::TFreeSpaceQuery q) {
    std::lock_guard lock(storage::State().Mu);
    storage::State().FFreeSpaceQuery = std::move(q);
  }
  static platform::SystemTime LastExhausted() {
    std::lock_guard lock(storage::State().Mu);
    return storage::State().FLastExhaustedNotify;
  }
  static platform::SystemTime LastLowSpace() {
    std::lock_guard lock(storage::State().Mu);
    return storage::State().FLastLowSpaceNotify;
  }
  static void SetRootOldPath(const std::string& p) {
    std::lock_guard lock(storage::State().Mu);
    storage::State().FRootOldPath = p;
  }
  static std::string RootPath() { return storage::State().RootPath(); }
  static bool ServiceRunning() {
    auto& s = storage::State();
    return s.FServiceThread.joinable() && s.FServiceEvent && s.FServiceEvent->Running.load();
  }
  static std::uint64_t ServicePasses() {
    auto& s = storage::State();
    return s.FServiceEvent ? s.FServiceEvent->Passes.load() : 0;
  }
  static bool HasServiceEvent() { return static_cast<bool>(storage::State().FServiceEvent); }
};

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void PutFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The files below folder (not the folders), as relative paths with '/'.
inline std::set<std::string> FilesUnder(const std::string& folder) {
  const std::filesystem::path top = platform::PathFromUtf8(folder);
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) {
      const std::u8string name = std::filesystem::relative(it->path(), top).generic_u8string();
      out.insert(std::string(name.begin(), name.end()));
    }
  return out;
}

inline storage::TBytes Bytes(const std::string& s) { return storage::TBytes(s.begin(), s.end()); }

// A fresh program folder per test; the storage starts uninitialised.
class StorageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempFolder("oxbrin-storage-");
    platform::SetProgramFolder(dir_);
    LocalStorageTestPeer::Reset();
  }
  void TearDown() override {
    LocalStorageTestPeer::Reset();
    platform::SetProgramFolder("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Initialises the storage in the program folder and stops the service
  // thread again, so that no recount runs beside the test. (Whether its
  // first pass ran before it stopped is open: the folder should hold nothing
  // that the test counts on.)
  void InitQuiet(std::int64_t quota = 0) {
    TLocalStorage::Initialize("", quota, false, "");
    TLocalStorage::Finalize();
  }

  std::string Root() const { return dir_ + "/LocalStorage/"; }
  std::string dir_;
};
