// The GUI tests run the real window on the offscreen platform unless told
// otherwise, so they need no display and no person.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/HandlerGuard.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  TOxbrinApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
