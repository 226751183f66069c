// Variant values: kinds, conversions and their errors, arrays of any shape,
// and by-reference values.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/automation/Variant.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "tests/TestLocale.h"

namespace {

// Booleans use the 16-bit word form. True is stored with all bits set, so it reads as -1 as an
// integer, and FromWordBool treats any non-zero word, such as 1 or 0x0100, as true and equal to
// Variant(true).
TEST(Variant, BooleanIsTheSixteenBitAutomationKind) {
  Variant t(true), f(false);
  EXPECT_EQ(varBoolean, t.Type());
  EXPECT_EQ(kWordTrue, t.AsWordBool());
  EXPECT_EQ(-1, t.AsInteger());  // all bits set
  EXPECT_EQ(0, f.AsInteger());
  // Any non-zero pattern counts as true.
  EXPECT_TRUE(Variant::FromWordBool(1).AsBoolean());
  EXPECT_TRUE(Variant::FromWordBool(0x0100).AsBoolean());
  EXPECT_FALSE(Variant::FromWordBool(0).AsBoolean());
  EXPECT_EQ(Variant::FromWordBool(1), Variant(true));
}

// This table is shared by the plain test and the comma-locale test so that both check the same
// values. Each case gives the expected AnsiString text and double for one variant kind, and its
// name is streamed into any failure message.
void ExpectConversions() {
  struct Case { const char* name; Variant value; const char* text; double number; };
  const Case cases[] = {
      {"empty", Variant(), "", 0},
      {"integer", Variant(42), "42", 42},
      {"negative int64", Variant(-5000000000LL), "-5000000000", -5e9},
      {"double", Variant(2.5), "2.5", 2.5},
      {"currency", Variant::FromCurrency(12.3456), "12.3456", 12.3456},
      {"byte string", Variant("  17 "), "  17 ", 17},
      {"wide string", Variant(u"3.25"), "3.25", 3.25},
      {"boolean", Variant(true), "True", -1},
      {"date", Variant::FromDate(45000.5), "2023/03/15 12:00:00", 45000.5},
      {"small", Variant(int16_t(-7)), "-7", -7},
      {"byte", Variant(uint8_t(200)), "200", 200},
  };
  // An empty variant converts to "" and 0. A byte string keeps its surrounding spaces as text but
  // parses to 17 as a number, and true becomes "True" and -1.
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.value.AsAnsiString()) << c.name;
    EXPECT_DOUBLE_EQ(c.number, c.value.AsDouble()) << c.name;
  }
  // Integer conversion rounds half to even, as the automation runtime does.
  EXPECT_EQ(2, Variant(2.5).AsInteger());
  EXPECT_EQ(4, Variant(3.5).AsInteger());
  EXPECT_EQ(-2, Variant("-2.5").AsInteger());
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  // VarToStr turns Null into an empty string, whereas Null.AsAnsiString raises, as the error test
  // checks.
  EXPECT_EQ("", VarToStr(Variant::Null()));
}

TEST(Variant, Conversions) { ExpectConversions(); }

// Qt sets the process locale from the user's environment; numbers and texts
// still convert with a point.
TEST(Variant, ConversionsIgnoreTheProcessLocale) {
  // TCommaDecimalLocale is expected to put a comma-decimal locale in force. The ASSERT stops the
  // test if it did not, since the checks after it would then prove nothing.
  TCommaDecimalLocale comma;
  ASSERT_TRUE(comma.Active());
  ExpectConversions();
  struct Case { const char* text; double number; };
  // Parsing accepts a leading plus sign, a missing integer part, an exponent and surrounding
  // whitespace.
  for (const Case& c : {Case{"+4.5", 4.5}, Case{".5", 0.5}, Case{" 1e3\t", 1000}, Case{"-0.125", -0.125}}) {
    EXPECT_DOUBLE_EQ(c.number, Variant(c.text).AsDouble()) << c.text;
  }
  EXPECT_EQ("1234567.875", Variant(1234567.875).AsAnsiString());
  EXPECT_EQ("1e+20", Variant(1e20).AsAnsiString());
  // Comma decimals, a second point, two signs, empty or blank text, a value outside double range,
  // "nan" and hex notation must all raise EVariantError rather than yield a number.
  for (const char* text : {"1,5", "1.5.0", "+-1", "", " ", "1e999", "nan", "0x10"})
    EXPECT_THROW(Variant(text).AsDouble(), EVariantError) << text;
}

TEST(Variant, ImpossibleConversionsRaiseClearErrors) {
  struct Case { const char* name; Variant value; };
  const Case cases[] = {
      {"null to integer", Variant::Null()},
      {"text to integer", Variant("12a")},
      {"empty text", Variant("")},
      {"array", VarArrayOf({1, 2})},
      {"too large", Variant(1e12)},
      {"nan text", Variant("nan")},
  };
  // Every failed conversion to an integer must raise EVariantError with a message naming
  // "Integer". Null, non-numeric or empty text, arrays, 1e12 (out of range) and "nan" are all
  // covered.
  for (const Case& c : cases) {
    try {
      c.value.AsInteger();
      ADD_FAILURE() << c.name << " converted";
    } catch (const EVariantError& e) {
      EXPECT_NE(std::string(e.what()).find("Integer"), std::string::npos) << c.name << ": " << e.what();
    }
  }
  EXPECT_THROW(Variant::Null().AsAnsiString(), EVariantError);
  EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
  // Invoking a member of, or indexing, a variant that holds neither an object nor an array raises
  // EVariantError, not an automation error.
  EXPECT_THROW(Variant(5).Invoke("Anything"), EVariantError);
  EXPECT_THROW(Variant(5)[0], EVariantError);
}

TEST(Variant, StringsKeepTheirKindAndConvertThroughTheCodePage) {
  // This sets the process-wide system code page that byte-string and wide-string conversions go
  // through; the expected bytes belong to that page.
  SetSystemCodePage(936);
  Variant wide(u"\u4E2D\u6587");  // two Chinese characters
  EXPECT_EQ(varOleStr, wide.Type());
  EXPECT_EQ("\xD6\xD0\xCE\xC4", wide.AsAnsiString());
  Variant bytes("\xD6\xD0\xCE\xC4");
  EXPECT_EQ(varString, bytes.Type());
  EXPECT_EQ(u"\u4E2D\u6587", bytes.AsWideString());
  // A wide string and a byte string compare equal when the bytes convert to the same characters.
  EXPECT_EQ(wide, bytes);
}

TEST(Variant, CopiesAreDeepAndMovesLeaveEmpty) {
  // Copies are deep, so writing b[1][0] leaves a's nested array still holding 1. Moving b into c
  // then leaves b empty.
  Variant a = VarArrayOf({"x", VarArrayOf({1, 2})});
  Variant b = a;
  b[1][0] = 99;
  EXPECT_EQ(1, a[1][0].AsInteger());
  Variant c = std::move(b);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(99, c[1][0].AsInteger());
  c = c;  // self-assignment keeps the value
  EXPECT_EQ(99, c[1][0].AsInteger());
}

TEST(VariantArray, BoundsAndIndexing) {
  // Bounds come as a low/high pair per dimension, so this grid has rows 1..3 and columns -2..0, a
  // 3 by 3 array.
  Variant grid = VarArrayCreate({1, 3, -2, 0});
  EXPECT_EQ(2, VarArrayDimCount(grid));
  EXPECT_EQ(1, VarArrayLowBound(grid, 1));
  EXPECT_EQ(3, VarArrayHighBound(grid, 1));
  EXPECT_EQ(-2, VarArrayLowBound(grid, 2));
  EXPECT_EQ(0, VarArrayHighBound(grid, 2));
  for (int i = 1; i <= 3; ++i)
    for (int j = -2; j <= 0; ++j) grid.At({i, j}) = i * 10 + j;
  EXPECT_EQ(28, grid.At({3, -2}).AsInteger());
  EXPECT_EQ(10, grid.At({1, 0}).AsInteger());

  struct Bad { const char* name; std::initializer_list<int32_t> index; };
  const Bad bad[] = {{"below", {0, 0}}, {"above", {4, 0}}, {"second dim", {1, 1}}, {"too few", {1}},
                     {"too many", {1, 0, 0}}};
  // An index outside any dimension's range, or one with too few or too many subscripts, raises
  // EVariantError.
  for (const Bad& b : bad) EXPECT_THROW(grid.At(b.index), EVariantError) << b.name;
  EXPECT_THROW(VarArrayHighBound(grid, 3), EVariantError);
  // Creation raises on an odd number of bounds, on a low bound above its high bound, and on 2^30+1
  // by 2^30+1 elements, whose count is too large.
  EXPECT_THROW(VarArrayCreate({0, 1, 2}), EVariantError);
  EXPECT_THROW(VarArrayCreate({5, 3}), EVariantError);
  EXPECT_THROW(VarArrayCreate({0, 1 << 30, 0, 1 << 30}), EVariantError);

  // A high bound one below the low bound makes a zero-length array, which can be created but not
  // indexed.
  Variant empty = VarArrayCreate({0, -1});
  EXPECT_EQ(-1, VarArrayHighBound(empty, 1));
  EXPECT_THROW(empty[0], EVariantError);
}

TEST(VariantArray, RedimKeepsWhatStaysInBounds) {
  Variant list = VarArrayOf({1, 2, 3});
  // VarArrayRedim sets a new high bound for the last dimension. Growing 0..2 to 0..4 keeps 1, 2, 3
  // and adds empty elements, and shrinking to 0..0 keeps only the first.
  VarArrayRedim(list, 4);
  EXPECT_EQ(4, VarArrayHighBound(list, 1));
  EXPECT_EQ(3, list[2].AsInteger());
  EXPECT_TRUE(list[4].IsEmpty());
  VarArrayRedim(list, 0);
  EXPECT_EQ(1, list[0].AsInteger());
  EXPECT_THROW(list[1], EVariantError);

  // Two dimensions: each row keeps its leading elements.
  Variant grid = VarArrayCreate({0, 1, 0, 2});
  for (int i = 0; i <= 1; ++i)
    for (int j = 0; j <= 2; ++j) grid.At({i, j}) = i * 10 + j;
  // Shrinking the columns to 0..1 keeps each row's leading cells, such as 11 at {1,1}. Growing to
  // 0..3 keeps them too and adds empty cells such as {1,3}.
  VarArrayRedim(grid, 1);
  EXPECT_EQ(11, grid.At({1, 1}).AsInteger());
  VarArrayRedim(grid, 3);
  EXPECT_EQ(10, grid.At({1, 0}).AsInteger());
  EXPECT_TRUE(grid.At({1, 3}).IsEmpty());
  // A high bound of -5 is below the low bound of 0, so it is rejected.
  EXPECT_THROW(VarArrayRedim(grid, -5), EVariantError);
}

TEST(Variant, ByReferenceWritesThroughToTheTarget) {
  Variant target(1);
  // A reference reports its target's type and value, so Type gives varInteger, and only IsByRef
  // tells it apart from a plain value.
  Variant ref = Variant::ByRef(target);
  EXPECT_TRUE(ref.IsByRef());
  EXPECT_EQ(varInteger, ref.Type());
  EXPECT_EQ(1, ref.AsInteger());
  ref.Deref() = "changed";
  EXPECT_EQ(Variant("changed"), target);
  // A copy of a reference refers to the same target; clearing it leaves the
  // target alone.
  Variant copy = ref;
  copy.Deref() = VarArrayOf({1});
  EXPECT_TRUE(target.IsArray());
  // Clearing a copy of a reference empties only that copy.
  copy.Clear();
  EXPECT_TRUE(target.IsArray());
  // A reference to a reference refers to the final target.
  Variant second = Variant::ByRef(ref);
  second.Deref() = 5;
  EXPECT_EQ(Variant(5), target);
}

}  // namespace
