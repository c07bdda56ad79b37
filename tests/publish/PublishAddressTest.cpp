// The database half of a save: the department, the own pair written only
// when it changed, the tunnel mode publishing ("", 0).
#include "publish/PublishAddress.h"

#include "PublishTestSupport.h"
#include "db/GlobalOptions.h"

namespace {

TEST(PublishedOptions, NamesByModeAndDepartment) {
  EXPECT_EQ(PublishedAddressOption(TAccessMode::Tunnel, 7), "SERVER_OXBRIN_ADDRESS_7");
  EXPECT_EQ(PublishedPortOption(TAccessMode::Tunnel, 0), "SERVER_OXBRIN_PORT_0");
  EXPECT_EQ(PublishedAddressOption(TAccessMode::Own, 12), "SERVER_OXBRIN_ADDRESS_DIF_12");
  EXPECT_EQ(PublishedPortOption(TAccessMode::Own, -3), "SERVER_OXBRIN_PORT_DIF_-3");
  EXPECT_STREQ(PublishedOptionsGroup, "ARM");
}

class PublishAddressTest : public TPublishTest {
 protected:
  Variant Stored(const std::string& name) {
    return ReadGlobalOption("ARM", name, 0, Variant::Null(), *c_);
  }
  std::int64_t ChangeLogSize() { return Count("select count(*) from MST_META_CHANGES"); }
};

TEST_F(PublishAddressTest, CurrentDepartmentAsAWholeNumber) {
  struct Case {
    const char* type;
    const char* body;
    std::int64_t expected;
  } cases[] = {
      {"integer", "DEP_ID = 7; suspend;", 7},
      {"integer", "DEP_ID = null; suspend;", 0},
      {"integer", "DEP_ID = 7; if (1 = 0) then suspend;", 0},  // no row
      {"bigint", "DEP_ID = 9000000000; suspend;", 9000000000LL},
      {"varchar(20)", "DEP_ID = ' 42 '; suspend;", 42},
      {"varchar(20)", "DEP_ID = 'shop'; suspend;", 0},
      {"numeric(9,2)", "DEP_ID = 5; suspend;", 5},
      {"numeric(9,2)", "DEP_ID = 5.5; suspend;", 0},
  };
  EXPECT_EQ(CurrentDepartment(*c_), 1);  // the schema's department
  for (const Case& c : cases) {
    DepartmentProcedure(c.type, c.body);
    EXPECT_EQ(CurrentDepartment(*c_), c.expected) << c.type << ": " << c.body;
  }
}

// The own pair goes in once; saving the same values again writes nothing,
// the change log included.
TEST_F(PublishAddressTest, OwnPairWrittenOnlyWhenChanged) {
  TPublishResult r = PublishAddress(*c_, TAccessMode::Own, "agent.example", "08080");
  EXPECT_EQ(r.Department, 1);
  EXPECT_EQ(r.Address, "agent.example");
  EXPECT_EQ(r.Port, 8080);
  EXPECT_TRUE(r.AddressWritten && r.PortWritten);
  EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_1"), Variant("agent.example"));
  EXPECT_EQ(Stored("SERVER_OXBRIN_PORT_DIF_1"), Variant::FromInt64(8080));
  EXPECT_EQ(ChangeLogSize(), 4);

  r = PublishAddress(*c_, TAccessMode::Own, "agent.example", "8080");
  EXPECT_FALSE(r.AddressWritten || r.PortWritten);
  EXPECT_EQ(ChangeLogSize(), 4);

  // Only what changed is written: a new port, the address compared exactly.
  r = PublishAddress(*c_, TAccessMode::Own, "agent.example", "8081");
  EXPECT_FALSE(r.AddressWritten);
  EXPECT_TRUE(r.PortWritten);
  r = PublishAddress(*c_, TAccessMode::Own, "Agent.example", "8081");
  EXPECT_TRUE(r.AddressWritten);
  EXPECT_FALSE(r.PortWritten);
  EXPECT_EQ(ChangeLogSize(), 6);
  EXPECT_FALSE(c_->IsUpdated());  // nothing left uncommitted
}

// The texts of the own mode; the tunnel mode publishes ("", 0) whatever the
// edits hold.
TEST_F(PublishAddressTest, NewPairByMode) {
  struct Case {
    TAccessMode mode;
    const char* address;
    const char* port;
    const char* published_address;
    std::int32_t published_port;
  } cases[] = {
      {TAccessMode::Own, "10.0.0.5", "08080", "10.0.0.5", 8080},
      {TAccessMode::Own, "10.0.0.5", "", "10.0.0.5", 0},
      {TAccessMode::Own, "10.0.0.5", "80a", "10.0.0.5", 0},
      {TAccessMode::Own, "10.0.0.5", "99999999999", "10.0.0.5", 0},
      {TAccessMode::Own, "host's", "443", "host's", 443},
      {TAccessMode::Tunnel, "10.0.0.5", "8080", "", 0},
      {TAccessMode::Own, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + "|" + c.port);
    TPublishResult r = PublishAddress(*c_, c.mode, c.address, c.port);
    EXPECT_EQ(r.Address, c.published_address);
    EXPECT_EQ(r.Port, c.published_port);
    EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_1").ToString(), c.published_address);
    EXPECT_EQ(Stored("SERVER_OXBRIN_PORT_DIF_1").AsInt32(), c.published_port);
  }
}

// Without a department row the pair of department 0 is written.
TEST_F(PublishAddressTest, DepartmentZeroWithoutARow) {
  Seed("delete from CUR_DEP;");
  TPublishResult r = PublishAddress(*c_, TAccessMode::Own, "a", "1");
  EXPECT_EQ(r.Department, 0);
  EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_0"), Variant("a"));
  EXPECT_EQ(Stored("SERVER_OXBRIN_PORT_DIF_0"), Variant::FromInt64(1));
}

// Errors reach the caller; a write completed before the error stays.
TEST_F(PublishAddressTest, Errors) {
  // A stored port that is no number.
  SeedOption("SERVER_OXBRIN_PORT_DIF_1", 1, "VALUE_STR", "'eighty'");
  EXPECT_THROW(PublishAddress(*c_, TAccessMode::Own, "a", "80"), EVariantTypeCastError);
  EXPECT_EQ(ChangeLogSize(), 0);

  // A port option of an invalid type: the address is written, the port
  // write fails.
  Seed("update OPTIONS set VALUE_TYPE = 9;");
  EXPECT_THROW(PublishAddress(*c_, TAccessMode::Own, "a", "80"), Exception);
  c_->Rollback();
  EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_1"), Variant("a"));
  EXPECT_EQ(ChangeLogSize(), 2);

  ChangeMetadata("drop procedure SP_CUR_DEP;");
  EXPECT_THROW(PublishAddress(*c_, TAccessMode::Own, "b", "80"), EDatabaseError);
}

}  // namespace
