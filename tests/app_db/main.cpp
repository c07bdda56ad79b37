// The window tests run offscreen unless told otherwise: no display, no person.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/HandlerGuard.h"
#include "db/ConnectionsPoolUnit.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  TOxbrinApplication app(argc, argv);
  TConnectionsPool::StartConnectionsPool();
  const int rc = RUN_ALL_TESTS();
  TConnectionsPool::ShutdownConnectionsPool();
  return rc;
}
