// The unattended run: recognising /autoconfig, the window's part of it, and
// the real program without a display.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTabBar>
#include <QTabWidget>
#include <cstring>

#include "AppTestSupport.h"

extern char** environ;

TEST(Autoconfig, RecognisedOnlyAsAWholeArgumentInExactCase) {
  struct Case {
    std::vector<std::string> args;
    bool unattended;
  } cases[] = {
      {{}, false},
      {{"/autoconfig"}, true},
      {{"first", "/autoconfig"}, true},
      {{"/autoconfig", "/AUTOCONFIG", "later"}, true},
      {{"/Autoconfig"}, false},
      {{"/AUTOCONFIG"}, false},
      {{"-/autoconfig"}, false},
      {{"//autoconfig"}, false},
      {{"autoconfig"}, false},
      {{"/autoconfig "}, false},
      {{"/autoconfig=1"}, false},
      {{"/auto", "config"}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(IsAutoconfigRequested(c.args), c.unattended) << shown;
  }
}

// In the unattended run the window loads the settings and does nothing of
// the interactive start-up; it is never shown and says nothing.
TEST_F(TWindowTest, UnattendedFormCreateLoadsSettingsOnly) {
  WriteIni("[HTTPServer]\nServerAddr=10.1.1.1\nUseCorvenaSSH=0\n");
  const std::string before = IniBytes();
  TmainForm& f = Create({"x", "/autoconfig"});
  EXPECT_TRUE(f.UnattendedRunDone());
  EXPECT_EQ(f.eServerAddress->text(), "10.1.1.1");
  EXPECT_TRUE(f.rbUseLocal->isChecked());
  EXPECT_FALSE(f.pc->tabBar()->isHidden());  // interactive steps skipped
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(IniBytes(), before);
}

namespace {

// Runs the real program with arguments and no display, its program folder
// and service registry in folder; its exit code, or -1 when it did not exit
// normally.
int RunProgramWithoutDisplay(const std::vector<std::string>& args, const std::string& folder) {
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
  env.push_back("OXBRIN_SCM_DIR=" + folder + "/scm");
  std::vector<std::string> argv_s = {OXBRIN_GUI_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -2;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -3;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The real program runs unattended without any display, ends by itself with
// exit code 0, and leaves the settings file as it was.
TEST(Autoconfig, RealProgramEndsWithoutDisplay) {
  TempDir dir;
  const std::string ini = dir / "Oxbrin.ini";
  WriteFileBytes(ini, "[HTTPServer]\nServerAddr=1.2.3.4\n[Service]\nServiceName=shop\n");
  for (const auto& args : {std::vector<std::string>{"/autoconfig"},
                           std::vector<std::string>{"--first", "/autoconfig", "after"}}) {
    EXPECT_EQ(RunProgramWithoutDisplay(args, dir.path()), 0) << args.size();
    EXPECT_EQ(ReadFileBytes(ini),
              "[HTTPServer]\nServerAddr=1.2.3.4\n[Service]\nServiceName=shop\n");
  }
  // Without a settings file too.
  TempDir empty;
  EXPECT_EQ(RunProgramWithoutDisplay({"/autoconfig"}, empty.path()), 0);
}
