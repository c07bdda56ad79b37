// The builders' companions, the existence checks against the system tables
// and the column-name cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/TestDatabase.h"

namespace {

class Metadata : public ::testing::Test {
 protected:
  void SetUp() override {
    TableFieldsCache.Clear();
    c_ = db_.Connect();
    c_->ExecuteSQLScript(
        "create table KV (ID integer, NAME varchar(20), QTY integer);"
        "create index IDX_KV_NAME on KV (NAME);"
        "commit;");
  }
  std::vector<std::string> Names(const std::string& sql) {
    std::vector<std::string> r;
    auto d = c_->GiveMeResultSet(sql);
    for (; !d->Eof(); d->Next()) r.push_back(d->Fields(0).AsString());
    return r;
  }

  TTestDatabase db_;
  std::unique_ptr<TTestConnection> c_;
};

TEST_F(Metadata, ExistenceChecksUpperCaseTheirNames) {
  EXPECT_TRUE(c_->CheckTableExistence("options"));
  EXPECT_FALSE(c_->CheckTableExistence("no_such_table"));
  EXPECT_TRUE(c_->CheckProcedureExistence("mst_meta_changes_i"));
  EXPECT_TRUE(c_->CheckProcedureExistence("SP_CUR_DEP"));
  EXPECT_FALSE(c_->CheckProcedureExistence("SP_NONE"));
  EXPECT_TRUE(c_->CheckTriggerExistence("option_values_bi"));
  EXPECT_FALSE(c_->CheckTriggerExistence("option_values_bu"));
  EXPECT_TRUE(c_->CheckGeneratorExistence("gen_mst_meta_changes"));
  EXPECT_FALSE(c_->CheckGeneratorExistence("gen_none"));
  EXPECT_TRUE(c_->CheckIndexExistence("idx_kv_name"));
  EXPECT_FALSE(c_->CheckIndexExistence("idx_kv_qty"));
  // Table first, field second; both must belong together.
  EXPECT_TRUE(c_->CheckFieldExistence("kv", "qty"));
  EXPECT_FALSE(c_->CheckFieldExistence("options", "qty"));
  EXPECT_FALSE(c_->CheckFieldExistence("qty", "kv"));
  EXPECT_TRUE(c_->CheckExistence("select 1 from KV where 1 = :p1", {1}) == false);
  c_->InsertFromControls("KV", {"ID"}, {1});
  c_->Commit();
  EXPECT_TRUE(c_->CheckExistence("select 1 from KV where ID = :p1", {1}));
}

TEST_F(Metadata, InsertUpdateDeleteAndSelectFromControls) {
  c_->InsertFromControls("KV", {"ID", "NAME", "QTY"}, {1, "one", 10});
  c_->InsertFromControls("KV", {"ID", "NAME"}, {2, "two"});
  c_->InsertFromControls("KV", {"ID", "NAME"}, {Variant::Null(), "nokey1"});
  c_->InsertFromControls("KV", {"ID", "NAME"}, {Variant::Null(), "nokey2"});
  // The key is among the fields: the row's key itself changes.
  c_->UpdateFromControls("KV", "ID", 2, {"ID", "QTY"}, {20, 5});
  c_->Commit();
  auto d = c_->Select("KV", "ID", 20, {"NAME", "QTY"}, {});
  ASSERT_EQ(d->RecordCount(), 1);
  EXPECT_EQ(d->Fields(0).AsString(), "two");
  EXPECT_EQ(d->Fields(1).AsLargeInt(), 5);
  EXPECT_EQ(Names("select NAME from KV order by NAME"),
            (std::vector<std::string>{"nokey1", "nokey2", "one", "two"}));
  // A null key deletes the rows whose key is null; a value those equal to it.
  c_->DeleteFromControls("KV", "ID", Variant::Null());
  c_->DeleteFromControls("KV", "ID", 1);
  c_->Commit();
  d = c_->Select("KV", "", Variant(), {"ID", "NAME"}, {"ID"});
  ASSERT_EQ(d->RecordCount(), 1);
  EXPECT_EQ(d->Fields(0).AsLargeInt(), 20);
}

TEST_F(Metadata, TableFieldsAsksOnceAndServesOtherLetterCaseFromTheCache) {
  const std::vector<std::string> expected{"ID", "NAME", "QTY"};
  std::vector<std::string> fields = c_->TableFields("KV");
  std::vector<std::string> sorted = fields;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(TableFieldsCache.Count(), 1u);
  // The table is gone, yet the cache still answers, whatever the case.
  c_->ExecuteSQLScript("drop table KV; commit;");
  EXPECT_FALSE(c_->CheckTableExistence("KV"));
  EXPECT_EQ(c_->TableFields("kv"), fields);
}

TEST_F(Metadata, TableFieldsFailureAndUnknownTablesAreNotCached) {
  EXPECT_TRUE(c_->TableFields("NEWT").empty());
  EXPECT_EQ(TableFieldsCache.Count(), 0u);
  c_->ExecuteSQLScript("create table NEWT (A integer); commit;");
  EXPECT_EQ(c_->TableFields("NEWT"), (std::vector<std::string>{"A"}));  // asked again
  // A failing query (no connection) reads as no columns and raises nothing.
  c_->Connection()->Disconnect();
  EXPECT_NO_THROW(EXPECT_TRUE(c_->TableFields("OPTIONS").empty()));
  EXPECT_EQ(TableFieldsCache.Count(), 1u);
}

}  // namespace
