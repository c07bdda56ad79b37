// Support of the window tests: a user interface that answers at once, and a
// fixture that points the program folder at a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UserMessage.h"
#include "app/mainGUI.h"
#include "common/TempDir.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

// Records every message and error; file dialogs take the queued answers in
// order (nullopt, or nothing queued, cancels).
class TRecordingUserInterface : public IUserInterface {
 public:
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<std::vector<TFileFilter>> dialogs;
  std::deque<std::optional<std::string>> answers;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  std::optional<std::string> OpenFile(const std::vector<TFileFilter>& filters) override {
    dialogs.push_back(filters);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

class TWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetProgramFolder(dir_.path()); }
  void TearDown() override {
    form_.reset();
    platform::SetProgramFolder("");
  }

  // The window as the program creates it (FormCreate included).
  TmainForm& Create(std::vector<std::string> arguments = {}) {
    form_.reset(CreateMainForm(std::move(arguments)));
    return *form_;
  }

  std::string IniPath() const { return dir_ / "Oxbrin.ini"; }
  void WriteIni(const std::string& bytes) const { WriteFileBytes(IniPath(), bytes); }
  std::string IniBytes() const { return ReadFileBytes(IniPath()); }
  std::optional<std::string> IniValue(const std::string& section, const std::string& key) const {
    return platform::TProfileFile(IniPath()).Read(section, key);
  }

  TempDir dir_;
  TRecordingUserInterface ui_;
  TScopedUserInterface scoped_ui_{&ui_};
  std::unique_ptr<TmainForm> form_;
};
