// Pure rules of ServiceWork: the state texts, the cut of an image path to
// its executable, and the composed names.
#include <gtest/gtest.h>

#include "service/ServiceNames.h"
#include "service/ServiceWork.h"

TEST(ServiceStateText, NineTexts) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "ERROR"},
      {1, "SERVICE_STOPPED"},
      {2, "SERVICE_START_PENDING"},
      {3, "SERVICE_STOP_PENDING"},
      {4, "SERVICE_RUNNING"},
      {5, "SERVICE_CONTINUE_PENDING"},
      {6, "SERVICE_PAUSE_PENDING"},
      {7, "SERVICE_PAUSED"},
      {8, "ERROR"},
  };
  for (auto [state, text] : cases) EXPECT_EQ(ServiceStateText(state), text) << state;
}

TEST(CutExePath, Table) {
  const std::pair<const char*, const char*> cases[] = {
      // Windows image paths: the first "-", then the first "/", anywhere.
      {R"(C:\Fire-bird\bin\fbserver.exe)", R"(C:\Fire)"},
      {R"(C:\FB\fbguard.exe /s)", R"(C:\FB\fbguard.exe)"},
      {R"("C:\Program Files\Firebird\bin\fbserver.exe" -s DefaultInstance)",
       R"("C:\Program Files\Firebird\bin\fbserver.exe")"},
      {R"(C:\FB\bin\fbguard.exe -s DefaultInstance /x)", R"(C:\FB\bin\fbguard.exe)"},
      {R"(C:\a/b\fbserver.exe)", R"(C:\a)"},
      {R"(C:\FB\fbserver.exe)", R"(C:\FB\fbserver.exe)"},
      {"  C:\\FB\\fbserver.exe   -s", "C:\\FB\\fbserver.exe"},
      {"", ""},
      // POSIX image paths: only a switch that begins a word cuts.
      {"/usr/sbin/fbguard -pidfile /run/fb.pid", "/usr/sbin/fbguard"},
      {"/usr/lib/firebird-3.0/bin/fbserver", "/usr/lib/firebird-3.0/bin/fbserver"},
      {R"("/opt/fire bird/bin/fbserver" /s)", R"("/opt/fire bird/bin/fbserver")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(CutExePath(in), out) << in;
}

TEST(ServiceNames, ComposedFromTheTrimmedUserPart) {
  EXPECT_EQ(ComposeServiceName(""), "OxbrinService");
  EXPECT_EQ(ComposeServiceName("  "), "OxbrinService");
  EXPECT_EQ(ComposeServiceName(" shop1 "), "OxbrinService_shop1");
  EXPECT_EQ(ComposeDisplayName("Shop 1"), "OxbrinService_Shop 1");
}
