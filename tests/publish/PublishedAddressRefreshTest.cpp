// Reading back the published pair: the rows of the four options and what
// each makes of the two edits in either mode.
#include "publish/PublishedAddressRefresh.h"

#include <vector>

#include "PublishTestSupport.h"
#include "common/TempDir.h"

namespace {

// The row handler alone.
TEST(PublishedRow, WhatEachRowShows) {
  struct Case {
    const char* what;
    TAccessMode mode;
    TPublishedRow row;
    TAddressEdits before;
    TAddressEdits after;
  } cases[] = {
      {"tunnel port", TAccessMode::Tunnel, {"SERVER_OXBRIN_PORT_7", 8443, "x"}, {}, {"", "8443"}},
      {"tunnel address",
       TAccessMode::Tunnel,
       {"SERVER_OXBRIN_ADDRESS_7", 5, "A"},
       {},
       {"https://A", ""}},
      {"null address",
       TAccessMode::Tunnel,
       {"SERVER_OXBRIN_ADDRESS_7", 0, ""},
       {},
       {"https://", ""}},
      {"lower-case name", TAccessMode::Tunnel, {"server_oxbrin_port_7", 80, ""}, {}, {"", "80"}},
      {"port 0", TAccessMode::Tunnel, {"SERVER_OXBRIN_PORT_7", 0, ""}, {"a", "443"}, {"a", ""}},
      {"own port", TAccessMode::Own, {"SERVER_OXBRIN_PORT_DIF_7", 8080, ""}, {}, {"", "8080"}},
      {"own address",
       TAccessMode::Own,
       {"SERVER_OXBRIN_ADDRESS_DIF_7", 0, "10.0.0.5"},
       {},
       {"10.0.0.5", ""}},
      {"own mode skips tunnel rows",
       TAccessMode::Own,
       {"SERVER_OXBRIN_ADDRESS_7", 0, "A"},
       {"b", "1"},
       {"b", "1"}},
      {"tunnel mode skips own rows",
       TAccessMode::Tunnel,
       {"SERVER_OXBRIN_PORT_DIF_7", 9, ""},
       {"b", "1"},
       {"b", "1"}},
      {"other department", TAccessMode::Tunnel, {"SERVER_OXBRIN_PORT_70", 9, ""}, {}, {"", ""}},
      {"null name", TAccessMode::Tunnel, {"", 9, "A"}, {}, {"", ""}},
      {"a 0 already shown goes", TAccessMode::Own, {"", 0, ""}, {"a", "0"}, {"a", ""}},
  };
  for (const Case& c : cases) {
    TAddressEdits edits = c.before;
    ApplyPublishedRow(edits, c.mode, 7, c.row);
    EXPECT_EQ(edits.Address, c.after.Address) << c.what;
    EXPECT_EQ(edits.Port, c.after.Port) << c.what;
  }
}

class PublishedAddressRefreshTest : public TPublishTest {
 protected:
  // The department, then every row through the row handler, as the window
  // does it.
  TAddressEdits Show(TAccessMode mode) {
    TAddressEdits edits;
    const std::int64_t department = CurrentDepartment(*c_);
    ForEachPublishedRow(*c_, department, [&](const TPublishedRow& row) {
      ApplyPublishedRow(edits, mode, department, row);
      return true;
    });
    return edits;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    ForEachPublishedRow(*c_, CurrentDepartment(*c_), [&](const TPublishedRow& row) {
      names.push_back(row.OptionName);
      return true;
    });
    return names;
  }
};

TEST_F(PublishedAddressRefreshTest, BothModesFromTheStoredOptions) {
  DepartmentProcedure("integer", "DEP_ID = 7; suspend;");
  EXPECT_EQ(Names(), std::vector<std::string>{});
  EXPECT_EQ(Show(TAccessMode::Tunnel).Address, "");

  SeedOption("SERVER_OXBRIN_ADDRESS_7", 1, "VALUE_STR", "'A'");
  SeedOption("SERVER_OXBRIN_PORT_7", 0, "VALUE_INT", "8443");
  SeedOption("SERVER_OXBRIN_ADDRESS_DIF_7", 1, "VALUE_STR", "'10.0.0.5'");
  SeedOption("SERVER_OXBRIN_PORT_DIF_7", 0, "VALUE_INT", "0");
  SeedOption("SERVER_OXBRIN_PORT_1", 0, "VALUE_INT", "1");  // another department
  TAddressEdits tunnel = Show(TAccessMode::Tunnel);
  EXPECT_EQ(tunnel.Address, "https://A");
  EXPECT_EQ(tunnel.Port, "8443");
  TAddressEdits own = Show(TAccessMode::Own);
  EXPECT_EQ(own.Address, "10.0.0.5");
  EXPECT_EQ(own.Port, "");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"SERVER_OXBRIN_PORT_DIF_7", "SERVER_OXBRIN_PORT_7",
                                      "SERVER_OXBRIN_ADDRESS_DIF_7", "SERVER_OXBRIN_ADDRESS_7"}));
}

// The demo's own data gives the window a published tunnel address to show.
TEST_F(PublishedAddressRefreshTest, DemoSeed) {
  Seed(ReadFileBytes(OXBRIN_DEMO_SEED));
  EXPECT_EQ(CurrentDepartment(*c_), 12);
  TAddressEdits tunnel = Show(TAccessMode::Tunnel);
  EXPECT_EQ(tunnel.Address, "https://tunnel.example");
  EXPECT_EQ(tunnel.Port, "8443");
}

// What the join gives beyond one value row per option: none (one row with
// empty values), several (each, in the order returned, the last one
// winning), nulls.
TEST_F(PublishedAddressRefreshTest, RowsOfTheJoin) {
  Seed(
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) "
      "values ('SERVER_OXBRIN_ADDRESS_1', 'ARM', 1);"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, VALUE_STR) "
      "values ('SERVER_OXBRIN_ADDRESS_1', 'ARM', null);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) "
      "values ('SERVER_OXBRIN_PORT_1', 'ARM', 0);"
      "insert into OPTIONS (OPTION_NAME, TABLE_NAME, VALUE_TYPE) "
      "values ('SERVER_OXBRIN_PORT_DIF_1', 'ARM', 0);"
      "insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, TABLE_ID, VALUE_INT) "
      "values ('SERVER_OXBRIN_PORT_DIF_1', 'Other', 5, 81);");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"SERVER_OXBRIN_PORT_DIF_1", "", "SERVER_OXBRIN_ADDRESS_1"}));
  TAddressEdits tunnel = Show(TAccessMode::Tunnel);
  EXPECT_EQ(tunnel.Address, "https://");
  EXPECT_EQ(tunnel.Port, "");
  EXPECT_EQ(Show(TAccessMode::Own).Port, "81");  // no group or table id condition

  // Rows stop when the handler says so.
  int rows = 0;
  ForEachPublishedRow(*c_, 1, [&](const TPublishedRow&) { return ++rows < 2; });
  EXPECT_EQ(rows, 2);
}

TEST_F(PublishedAddressRefreshTest, DepartmentZeroWithoutARow) {
  Seed("delete from CUR_DEP;");
  SeedOption("SERVER_OXBRIN_PORT_0", 0, "VALUE_INT", "8443");
  SeedOption("SERVER_OXBRIN_PORT_1", 0, "VALUE_INT", "1");
  EXPECT_EQ(Show(TAccessMode::Tunnel).Port, "8443");
}

// Errors of either statement, or of a row's handler, reach the caller; the
// result set is gone either way.
TEST_F(PublishedAddressRefreshTest, ErrorsReachTheCaller) {
  SeedOption("SERVER_OXBRIN_PORT_1", 0, "VALUE_INT", "1");
  EXPECT_THROW(
      ForEachPublishedRow(*c_, 1, [](const TPublishedRow&) -> bool { throw EAbort("stop"); }),
      EAbort);
  EXPECT_EQ(c_->Connection()->DataSetCount(), 0);

  ChangeMetadata("drop procedure SP_CUR_DEP;");
  EXPECT_THROW(Show(TAccessMode::Tunnel), EDatabaseError);
  ChangeMetadata("drop table OPTION_VALUES;");
  EXPECT_THROW(ForEachPublishedRow(*c_, 1, [](const TPublishedRow&) { return true; }),
               EDatabaseError);
  EXPECT_EQ(c_->Connection()->DataSetCount(), 0);
}

}  // namespace
