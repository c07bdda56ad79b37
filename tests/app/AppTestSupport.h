// Support of the window tests: a user interface that answers at once, a
// fixture that points the program folder at a fresh temporary folder, and a
// run of the real program without a display.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UserMessage.h"
#include "app/mainGUI.h"
#include "common/LogText.h"
#include "common/TempDir.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Utf16.h"

extern char** environ;

// The message of the automatic configuration when the classic agent's files
// are not beside the program.
inline const std::string kMissingClassicAgentFiles =
    "Для автоматической настройке необходимо рядом с GUI положить файлы Corvena.xml и "
    "AgentSettings.ini классического агента";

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

// The text of the GUI log channel's files in folder's Logs, as UTF-8.
inline std::string ReadGuiLog(const std::string& folder) {
  return ReadChannelLog(folder, "CorvenaOxbrin_GUI");
}

struct TProgramRun {
  int exit_code = -1;  // -1: it did not exit normally; below: it did not run
  std::string err;     // its standard error
};

// Runs program (the real window program) with arguments and no display, its
// program folder in folder and its service registry in scm.
inline TProgramRun RunProgramWithoutDisplay(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& folder, const std::string& scm) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("OXBRIN_PROGRAM_DIR=", 0) == 0 ||
        v.rfind("OXBRIN_SCM_DIR=", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.push_back("OXBRIN_PROGRAM_DIR=" + folder);
  env.push_back("OXBRIN_SCM_DIR=" + scm);
  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  TempDir out;
  const std::string err_file = out / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  TProgramRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.exit_code = -2;
    return run;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    run.exit_code = -3;
    return run;
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFileBytes(err_file);
  return run;
}
