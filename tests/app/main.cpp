// The GUI tests run the real window on the offscreen platform unless told
// otherwise, so they need no display and no person. The window queries the
// service registry at start-up: it is pointed at a folder of the tests' own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/HandlerGuard.h"
#include "common/TempDir.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TempDir scm;
  setenv("OXBRIN_SCM_DIR", scm.path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  TOxbrinApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
