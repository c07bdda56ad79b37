// Support of the publishing tests: a fresh database with a connection, and
// scripts that shape the current department and the stored options.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/TestDatabase.h"

class TPublishTest : public ::testing::Test {
 protected:
  void SetUp() override { c_ = db_.Connect(); }

  // Runs statements on a connection of its own and commits them.
  void Seed(const std::string& script) {
    auto other = db_.Connect();
    other->ExecuteSQLScript(script + "\ncommit;");
  }
  // Changes objects the test's connection may have used: that connection is
  // closed first (its prepared statements hold the objects) and opened again.
  void ChangeMetadata(const std::string& script) {
    c_.reset();
    Seed(script);
    c_ = db_.Connect();
  }
  // SP_CUR_DEP answering with body (which sets DEP_ID and suspends, or not).
  void DepartmentProcedure(const std::string& type, const std::string& body) {
    ChangeMetadata("set term ^ ;\ncreate or alter procedure SP_CUR_DEP returns (DEP_ID " + type +
                   ") as begin " + body + " end^\nset term ; ^");
  }
  // A stored option with one value row (group ARM, table id 0).
  void SeedOption(const std::string& name, int type, const std::string& column,
                  const std::string& literal) {
    Seed("insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('" + name +
         "', 'ARM', " + std::to_string(type) + ");\ninsert into OPTION_VALUES (OPTION_NAME, " +
         "TABLE_NAME, " + column + ") values ('" + name + "', 'ARM', " + literal + ");");
  }
  std::int64_t Count(const std::string& sql) { return db_.Connect()->FastSQLInt(sql); }

  TTestDatabase db_;
  std::unique_ptr<TTestConnection> c_;
};
