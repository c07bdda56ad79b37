// CheckOnline against a server of the test's own that is killed and started
// again, or left down.
#include <gtest/gtest.h>

#include "db/TestDatabase.h"

namespace {

TEST(CheckOnline, ReconnectsAfterAServerRestartAndRaisesWhileItIsDown) {
  TOwnTestServer server;
  TTestDatabase db(server.Server());
  auto c = db.Connect();
  EXPECT_TRUE(c->CheckOnline());
  c->ExecuteSQL("insert into CUR_DEP values (2)", {}, false);
  c->Commit();

  server.Kill();
  server.Start();
  c->EnforceWriteTransaction();
  EXPECT_FALSE(c->CheckOnline());
  EXPECT_FALSE(c->ForceWTValue());
  EXPECT_TRUE(c->CheckOnline());
  EXPECT_EQ(c->FastSQLInt("select count(*) from CUR_DEP"), 2);
  c->ExecuteSQL("insert into CUR_DEP values (3)", {}, false);
  c->Commit();

  server.Kill();
  EXPECT_THROW(c->CheckOnline(), EDatabaseError);
  EXPECT_THROW(c->CheckOnline(), EDatabaseError);  // still down, still raising
  server.Start();
  EXPECT_FALSE(c->CheckOnline());
  EXPECT_EQ(c->FastSQLInt("select count(*) from CUR_DEP"), 3);
}

TEST(CheckOnline, WorkInProgressIsLostWithTheServerNotResurrected) {
  TOwnTestServer server;
  TTestDatabase db(server.Server());
  auto c = db.Connect();
  c->ExecuteSQL("insert into CUR_DEP values (9)", {}, false);
  auto leaked = c->GiveMeResultSet("select DEP_ID from CUR_DEP");
  server.Kill();
  server.Start();
  // Ending the dead unit of work may or may not report the broken link; either
  // way nothing stays open, CheckOnline connects again and the row is gone.
  try {
    c->Rollback();
  } catch (const EDatabaseError&) {
  }
  EXPECT_FALSE(c->IsUpdated());
  EXPECT_FALSE(c->CheckOnline());
  EXPECT_EQ(c->FastSQLInt("select count(*) from CUR_DEP"), 1);
  EXPECT_EQ(leaked->RecordCount(), 1);
}

}  // namespace
