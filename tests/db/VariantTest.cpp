// Variant kinds and conversions, and the compact row store the drivers fill.
#include <gtest/gtest.h>

#include "db/Driver.h"
#include "db/Variant.h"

namespace {

// Unassigned converts quietly to 0 and "". Null converts only through ToString; AsInt64 and
// AsString throw.
TEST(Variant, UnassignedAndNullAreDifferentValues) {
  Variant empty, null = Variant::Null();
  EXPECT_TRUE(empty.IsUnassigned());
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty == null);
  EXPECT_EQ(empty.AsInt64(), 0);
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_EQ(null.ToString(), "");
  EXPECT_THROW(null.AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(null.AsString(), EVariantTypeCastError);
}

// An unsigned int becomes Int64 because it may not fit in Int32; a short widens to Int32.
TEST(Variant, ConstructorsPickTheKind) {
  EXPECT_EQ(Variant(true).Kind(), VarType::Boolean);
  EXPECT_EQ(Variant(5).Kind(), VarType::Int32);
  EXPECT_EQ(Variant(std::int64_t{5}).Kind(), VarType::Int64);
  EXPECT_EQ(Variant(5u).Kind(), VarType::Int64);
  EXPECT_EQ(Variant(short{5}).Kind(), VarType::Int32);
  EXPECT_EQ(Variant(2.5).Kind(), VarType::Double);
  EXPECT_EQ(Variant("x").Kind(), VarType::Text);
  EXPECT_EQ(Variant(TDateTime{}).Kind(), VarType::DateTime);
  EXPECT_EQ(Variant::FromBytes("\x01").Kind(), VarType::Bytes);
}

// Text is trimmed before parsing, and doubles round half to even (2.5 gives 2, 3.5 gives 4).
// ToString hides the binary error of 0.1 + 0.2, and 2^40 is too large for AsInt32.
TEST(Variant, Conversions) {
  EXPECT_EQ(Variant("42").AsInt64(), 42);
  EXPECT_EQ(Variant(" -7 ").AsInt32(), -7);
  EXPECT_EQ(Variant(2.5).AsInt64(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).AsInt64(), 4);
  EXPECT_EQ(Variant(true).AsInt64(), 1);
  EXPECT_DOUBLE_EQ(Variant("1234.5").AsDouble(), 1234.5);
  EXPECT_EQ(Variant(1234.5).ToString(), "1234.5");
  EXPECT_EQ(Variant(0.1 + 0.2).ToString(), "0.3");
  EXPECT_EQ(Variant(false).ToString(), "False");
  EXPECT_TRUE(Variant("1").AsBoolean());
  EXPECT_EQ(Variant(std::int64_t{1} << 40).ToString(), "1099511627776");
  try {
    Variant("80x80").AsInt64();
    FAIL() << "no error";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (UnicodeString) into type (Int64)");
  }
  EXPECT_THROW(Variant(std::int64_t{1} << 40).AsInt32(), EVariantTypeCastError);
}

TEST(Variant, WholeNumber) {
  // VarToWholeNumber never throws; anything that is not exactly a whole number within Int64 gives
  // 0. Leading zeros and surrounding spaces pass, and the double 7.0 counts while 7.5 does not.
  const std::pair<Variant, std::int64_t> cases[] = {
      {7, 7},
      {Variant::FromInt64(9000000000LL), 9000000000LL},
      {-3, -3},
      {true, 1},
      {"12", 12},
      {" 12 ", 12},
      {"012", 12},
      {"1.5", 0},
      {"12abc", 0},
      {"", 0},
      {"99999999999999999999", 0},
      {7.0, 7},
      {7.5, 0},  // its text is no whole number; it is not rounded
      {Variant::Null(), 0},
      {Variant(), 0},
      {TDateTime::Encode(2024, 1, 1), 0},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(VarToWholeNumber(value), expected) << DebugString(value);
}

// A TDateTime value counts days from 1899-12-30, so 1900-01-01 is 2.0. ToString leaves out a
// midnight time and zero milliseconds. TryParse takes ISO and dd.mm.yyyy text but refuses 30
// February.
TEST(Variant, DateTimeEncodingAndText) {
  const TDateTime d = TDateTime::Encode(2024, 2, 29, 13, 5, 9, 250);
  int y, mo, da, h, mi, s, ms;
  d.Decode(y, mo, da, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, da, h, mi, s, ms}),
            (std::vector<int>{2024, 2, 29, 13, 5, 9, 250}));
  EXPECT_EQ(d.ToString(), "2024-02-29 13:05:09.250");
  EXPECT_EQ(TDateTime::Encode(2020, 1, 2).ToString(), "2020-01-02");
  EXPECT_EQ(TDateTime{}.ToString(), "1899-12-30");
  EXPECT_DOUBLE_EQ(TDateTime::Encode(1900, 1, 1).Value, 2.0);
  // Before the epoch the time still counts forward from midnight.
  EXPECT_DOUBLE_EQ(TDateTime::Encode(1899, 12, 29, 6).Value, -1.25);
  EXPECT_EQ(TDateTime{-1.25}.ToString(), "1899-12-29 06:00:00");
  TDateTime parsed;
  ASSERT_TRUE(TDateTime::TryParse("2021-07-08 09:10:11", parsed));
  EXPECT_EQ(parsed, TDateTime::Encode(2021, 7, 8, 9, 10, 11));
  ASSERT_TRUE(TDateTime::TryParse("08.07.2021", parsed));
  EXPECT_EQ(parsed, TDateTime::Encode(2021, 7, 8));
  EXPECT_FALSE(TDateTime::TryParse("2021-02-30", parsed));
  EXPECT_FALSE(TDateTime::TryParse("yesterday", parsed));
  EXPECT_THROW(TDateTime::Encode(2021, 13, 1), EVariantTypeCastError);
}

// The first row fixes the column count at four. Cells may hold text of any length and bytes
// containing NUL. A Null cell reads as 0 and "" here, unlike Variant::Null itself.
TEST(RowSet, StoresRowsAndReadsWithFieldRules) {
  db::TRowSet rows;
  for (int i = 0; i < 3; ++i) {
    rows.BeginRow();
    rows.AddInt32(i);
    rows.AddText(std::string(i * 20, 'x'));
    rows.AddNull();
    rows.AddBytes(std::string("\0\1", 2));
    rows.EndRow();
  }
  ASSERT_EQ(rows.RowCount(), 3u);
  ASSERT_EQ(rows.ColumnCount(), 4u);
  EXPECT_EQ(rows.Get(2, 0), Variant(2));
  EXPECT_EQ(rows.AsString(2, 1), std::string(40, 'x'));
  EXPECT_EQ(rows.View(1, 1).size(), 20u);
  EXPECT_TRUE(rows.Get(0, 2).IsNull());
  EXPECT_EQ(rows.AsInt64(0, 2), 0);
  EXPECT_EQ(rows.AsString(0, 2), "");
  EXPECT_EQ(rows.Get(1, 3), Variant::FromBytes(std::string("\0\1", 2)));
  // A row with a wrong number of cells is refused and leaves no trace.
  rows.BeginRow();
  rows.AddText("partial");
  EXPECT_THROW(rows.EndRow(), EDatabaseError);
  EXPECT_EQ(rows.RowCount(), 3u);
  // Null is accepted in the text and bytes columns alike, so a column's kind does not bind later
  // rows.
  rows.BeginRow();
  rows.AddInt32(9);
  rows.AddText("y");
  rows.AddNull();
  rows.AddNull();
  rows.EndRow();
  EXPECT_EQ(rows.AsString(3, 1), "y");
}

}  // namespace
