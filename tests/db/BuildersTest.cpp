// The statement builders: exact texts, since they are stored and compared.
#include <gtest/gtest.h>

#include "db/tmpQuery.h"

namespace {

// Insert binds each column to a parameter of the same name; delete, update and select name the
// key's parameter where_ plus the key column, so it stays apart from a set column's parameter of
// the same name.
TEST(Builders, InsertDeleteUpdateSelectTexts) {
  EXPECT_EQ(BuildInsertSQL("OPTION_VALUES", {"OPTION_NAME", "TABLE_NAME", "TABLE_ID"}),
            "insert into OPTION_VALUES(OPTION_NAME,TABLE_NAME,TABLE_ID)values(:OPTION_NAME,:"
            "TABLE_NAME,:TABLE_ID)");
  EXPECT_EQ(BuildDeleteSQL("DOC_ORDER_SERV_PHOTOS", "ID", 17),
            "delete from DOC_ORDER_SERV_PHOTOS where ID=:where_ID");
  // A Null key value turns the comparison into is null, with no parameter to bind.
  EXPECT_EQ(BuildDeleteSQL("DOC_ORDER_SERV_PHOTOS", "ID", Variant::Null()),
            "delete from DOC_ORDER_SERV_PHOTOS where ID is null");
  EXPECT_EQ(BuildUpdateSQL("DOC_ORDER_SERV_PHOTOS", "ID", {"MD5_CHECKSUM", "NORMAL"}),
            "update DOC_ORDER_SERV_PHOTOS set MD5_CHECKSUM=:MD5_CHECKSUM,NORMAL=:NORMAL where "
            "ID=:where_ID");
  EXPECT_EQ(BuildSelectSQL("DOC_ORDER_SERV_PHOTOS", "ID", {"ID", "MD5_CHECKSUM"}, {"ID"}),
            "select ID,MD5_CHECKSUM from DOC_ORDER_SERV_PHOTOS where ID=:where_ID order by ID");
  // An empty key column leaves out the where clause, and an empty order list leaves out order by.
  EXPECT_EQ(BuildSelectSQL("DOC_ORDER_SERV_PHOTOS", "", {"ID", "MD5_CHECKSUM"}, {}),
            "select ID,MD5_CHECKSUM from DOC_ORDER_SERV_PHOTOS");
  EXPECT_EQ(BuildSelectSQL("T", "", {"X"}, {"A", "B"}), "select X from T order by A,B");
}

}  // namespace
