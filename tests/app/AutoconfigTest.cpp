// The unattended run: recognising /autoconfig, the window's part of it, and
// the real program without a display.
#include <QTabBar>
#include <QTabWidget>

#include "AppTestSupport.h"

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
// the interactive start-up; it is never shown. Without the classic agent's
// files it only says so and writes nothing.
TEST_F(TWindowTest, UnattendedFormCreateWithoutClassicAgentFiles) {
  WriteIni("[HTTPServer]\nServerAddr=10.1.1.1\nUseCorvenaSSH=0\n");
  const std::string before = IniBytes();
  TmainForm& f = Create({"x", "/autoconfig"});
  EXPECT_TRUE(f.UnattendedRunDone());
  EXPECT_EQ(f.eServerAddress->text(), "10.1.1.1");
  EXPECT_TRUE(f.rbUseLocal->isChecked());
  EXPECT_FALSE(f.pc->tabBar()->isHidden());  // interactive steps skipped
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kMissingClassicAgentFiles});
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(IniBytes(), before);
}

// The real program runs unattended without any display and ends by itself
// with exit code 0. Without the classic agent's files its message goes to
// standard error and the GUI log, and the settings file stays as it was.
TEST(Autoconfig, RealProgramEndsWithoutDisplay) {
  TempDir dir;
  const std::string ini = dir / "Oxbrin.ini";
  WriteFileBytes(ini, "[HTTPServer]\nServerAddr=1.2.3.4\n[Service]\nServiceName=shop\n");
  for (const auto& args : {std::vector<std::string>{"/autoconfig"},
                           std::vector<std::string>{"--first", "/autoconfig", "after"}}) {
    const TProgramRun run =
        RunProgramWithoutDisplay(OXBRIN_GUI_BINARY, args, dir.path(), dir / "scm");
    EXPECT_EQ(run.exit_code, 0) << args.size();
    EXPECT_NE(run.err.find(kMissingClassicAgentFiles + "\n"), std::string::npos) << run.err;
    // The GUI log has it too, although the run ends right after it.
    EXPECT_NE(ReadGuiLog(dir.path()).find(kMissingClassicAgentFiles), std::string::npos);
    EXPECT_EQ(ReadFileBytes(ini),
              "[HTTPServer]\nServerAddr=1.2.3.4\n[Service]\nServiceName=shop\n");
  }
  // Without a settings file too.
  TempDir empty;
  EXPECT_EQ(
      RunProgramWithoutDisplay(OXBRIN_GUI_BINARY, {"/autoconfig"}, empty.path(), empty / "scm")
          .exit_code,
      0);
  EXPECT_FALSE(std::filesystem::exists(empty / "Oxbrin.ini"));
}
