// Support of the publishing tests: scripts that shape the current department
// and the stored options of a test database, and a fixture with a fresh
// database and a connection to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/TestDatabase.h"

// Runs statements on a connection of its own and commits them.
inline void RunScript(const TTestDatabase& db, const std::string& script) {
  db.Connect()->ExecuteSQLScript(script + "\ncommit;");
}

// A stored option of the group ARM with one value row of table id 0.
inline void SeedOption(const TTestDatabase& db, const std::string& name, int type,
                       const std::string& column, const std::string& literal) {
  RunScript(db, "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) values ('" + name +
                    "', 'ARM', " + std::to_string(type) +
                    ");\ninsert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, " + column +
                    ") values ('" + name + "', 'ARM', " + literal + ");");
}

class TPublishTest : public ::testing::Test {
 protected:
  void SetUp() override { c_ = db_.Connect(); }

  void Seed(const std::string& script) { RunScript(db_, script); }
  void SeedOption(const std::string& name, int type, const std::string& column,
                  const std::string& literal) {
    ::SeedOption(db_, name, type, column, literal);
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
  std::int64_t Count(const std::string& sql) { return db_.Connect()->FastSQLInt(sql); }

  TTestDatabase db_;
  std::unique_ptr<TTestConnection> c_;
};
