/*
 * Tests the field checks and converters: IdCkNum fitting a number text to a picture format, the
 * business-number checksum, the card scheme lookup, GetBit and the eight-character capital amount.
 * Every test runs under a fixture that sends error entries to a file in a temporary folder and
 * records message boxes through ScriptedUi. Most tables therefore also assert that no box was
 * shown, while inputs that cannot be handled as numbers must show one box and leave an entry.
 * TearDown restores the globals and drops any pending error, so each test starts clean.
 */
#include "base/checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

class ChecksTest : public ::testing::Test {
 protected:
  // Pointing gErrFile into the temporary folder keeps error entries written by the checks out of
  // the program's own log folder.
  void SetUp() override { gErrFile = dir / "X.ERR"; }
  void TearDown() override {
    // ResetGlobals undoes the gErrFile change, and ClearErr drops any Err() left by a failing
    // check, so the next test sees no stale error.
    ResetGlobals();
    ClearErr();
  }
  test::TempDir dir;
  // ui records boxes, beeps and pointer changes while it lives; tests read its boxes vector to see
  // what was shown.
  test::ScriptedUi ui;
};

TEST_F(ChecksTest, IdCkNumChecksPlacesAndFormats) {
  // A result of 0 means the text fits the format and formatted holds the output; 1 means it was
  // rejected, and formatted is then empty.
  struct Case { const char* text; const char* format; int result; const char* formatted; };
  // Places are counted per placeholder: "#,##0.00" holds four integer digits, so "12345" fails,
  // and "0.00" holds one, so "12." fails where "#0.00" accepts it. A "#" drops a lone zero, which
  // is why "0" with "#" gives an empty output with result 0.
  const Case cases[] = {
      {"1234.5", "#,##0.00", 0, "1,234.50"},
      {"12345", "#,##0.00", 1, ""},
      {"-123", "###", 1, ""},      // the sign takes an integer place
      {"-12", "###", 0, "-12"},
      {"1-2", "###", 1, ""},
      {"", "0", 0, "0"},
      {"   ", "0", 0, "0"},
      {"-", "0", 0, "0"},
      {".", "0.0", 0, "0.0"},
      {"+5", "00", 0, "05"},
      {" 12 ", " ##0 ", 0, "12"},
      {"12", "", 1, ""},
      {"12", "   ", 1, ""},
      {"1", ".", 1, ""},
      {"1", ",", 1, ""},
      {"1.234", "0.00", 1, ""},
      {"1.2", "0.00", 0, "1.20"},
      {"1.50", "0.##", 0, "1.5"},
      {"12.", "#0.00", 0, "12.00"},
      {"12.", "0.00", 1, ""},
      {"-.5", "0.00", 0, "-0.50"},
      {"-0", "#0", 0, "0"},
      {"0", "#", 0, ""},
      {"0012", "####", 0, "12"},
      {"1234567", "#,###,###", 0, "1,234,567"},
      {"123", "#,###,###", 0, "123"},
      {"12", "$##", 0, "$12"},
      {"123", "$##", 0, "$123"},     // "$" counts as a place; digits beyond the placeholders go in front
      {"12", "##0元", 0, "12元"},
      {"1234", "##0元", 0, "1234元"},
      {"5", ".00", 1, ""},
      {".2", "..r", 0, ".2.r"},      // decimals without a placeholder are kept, not dropped
      {"1.2.3", "0.000", 1, ""},     // a second point is no number
      {"1e3", "####", 1, ""},
      {"1 2", "###", 1, ""},
      {"１２", "###", 1, ""},        // full-width digits are not digits
  };
  for (const Case& c : cases) {
    // Seeding "stale" shows IdCkNum overwrites the output on every call, emptying it on a
    // rejection instead of keeping the old text.
    std::string formatted = "stale";
    EXPECT_EQ(IdCkNum(c.text, c.format, formatted), c.result) << "[" << c.text << "] [" << c.format << "]";
    EXPECT_EQ(formatted, c.formatted) << "[" << c.text << "] [" << c.format << "]";
  }
  // Rejections are reported only through the return value, never by a box.
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ChecksTest, IdCkNumCountsFormatPlacesInCharacters) {
  // "元" is three bytes in UTF-8 and two in CP950, but one place.
  std::string formatted;
  // "#0元" has three places, two placeholders and one literal, so "123" still fits with its extra
  // digit put in front.
  EXPECT_EQ(IdCkNum("123", "#0元", formatted), 0);
  EXPECT_EQ(formatted, "123元");
  // Four digits are one too many for three places; counting the literal's bytes would have left
  // room for them.
  EXPECT_EQ(IdCkNum("1234", "#0元", formatted), 1);
  EXPECT_EQ(IdCkNum("12", "0😀", formatted), 0);
  EXPECT_EQ(formatted, "12😀");
  // A stray byte is a literal of its own and does not swallow the placeholder before it.
  EXPECT_EQ(IdCkNum("12", "0\xAF" "0", formatted), 0);
  EXPECT_EQ(formatted, "1\xAF" "2");
}

// The number must be exactly eight ASCII digits: a sign, a space, a letter or full-width digits
// all fail, and a numeric Value is checked like its text.
TEST_F(ChecksTest, BusinessNumberChecksum) {
  struct Case { Value v; bool valid; };
  const Case cases[] = {
      {"12345606", true},  {"12345605", false}, {"12345675", true},  {"12345676", true},
      {"12345677", false}, {"04595257", true},  {"00000000", true},  {"1234560", false},
      {"123456066", false}, {"1234560a", false}, {"+1234567", false}, {"1234 606", false},
      {"", false},         {Value(), false},    {Value(12345606), true}, {"１２３４５６０６", false},
  };
  for (const Case& c : cases) EXPECT_EQ(basBase_CheckBNO(c.v), c.valid) << c.v.ToText();
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ChecksTest, CreditCardSchemeByLengthAndLeadingDigits) {
  struct Case { const char* number; const char* want; };
  const Case cases[] = {
      {"4111111111111111", "VISA"},  {"4111111111111", ""},       {"5100000000000000", "Master"},
      {"5500000000000000", "Master"}, {"5000000000000000", ""},   {"5600000000000000", ""},
      {"340000000000000", "AE"},     {"379999999999999", "AE"},   {"339999999999999", ""},
      {"380000000000000", ""},       {"180000000000000", "JCB"},  {"213100000000000", "JCB"},
      {"3528000000000000", "JCB"},   {"6200000000000000", "UC"},  {"6100000000000000", ""},
      {"", ""},                      {"411111111111", ""},        {"41111111111111111", ""},
      {"4abcdefghijklmno", "VISA"},  {"5a00000000000000", ""},    {"3a0000000000000", ""},
      {"4一二三四五六七八九十一二三四五", "VISA"},  // length in characters
  };
  for (const Case& c : cases) EXPECT_EQ(basBase_getCreditCardType(c.number), c.want) << c.number;
  // An empty Value has no scheme either.
  EXPECT_EQ(basBase_getCreditCardType(Value()), "");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ChecksTest, GetBitOfAByte) {
  struct Case { double number; int position; bool ok; int bit; };
  const Case cases[] = {
      {5, 0, true, 1},   {5, 1, true, 0},   {5, 2, true, 1},   {5, 8, false, -9}, {5, -1, false, -9},
      {255, 7, true, 1}, {128, 7, true, 1}, {127, 7, true, 0}, {5.9, 0, true, 1}, {6.9, 0, true, 0},
      {-1, 0, true, 1},  {0, 3, true, 0},   {1e300, 0, true, 0},
  };
  for (const Case& c : cases) {
    // The -9 sentinel shows whether GetBit wrote its output.
    int bit = -9;
    EXPECT_EQ(GetBit(c.number, c.position, bit), c.ok) << c.number << " @" << c.position;
    EXPECT_EQ(bit, c.bit) << c.number << " @" << c.position;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// Unlike a bad position, infinity and NaN each show a box naming GetBit, and bit still keeps its
// sentinel.
TEST_F(ChecksTest, GetBitOfNoNumberIsShown) {
  int bit = -9;
  EXPECT_FALSE(GetBit(std::numeric_limits<double>::infinity(), 0, bit));
  EXPECT_FALSE(GetBit(std::nan(""), 0, bit));
  EXPECT_EQ(bit, -9);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_NE(ui.boxes[0].text.find("處理程序: (GetBit)"), std::string::npos);
}

TEST_F(ChecksTest, AmountInCapitalNumerals) {
  struct Case { Value v; const char* want; };
  const Case cases[] = {
      {Value(1234), "零零零零壹貳參肆"},
      {Value(12.5), "零零零零壹貳伍"},  // the point pads but adds nothing
      {"1234", "零零零零壹貳參肆"},
      {"9876", "零零零零玖捌柒陸"},
      {Value(0), "零零零零零零零零"},
      {Value(12345678), "壹貳參肆伍陸柒捌"},
      {Value(-5), "零零零零零零伍"},
      {"00001234", "零零零零壹貳參肆"},
      {" 12 ", "零零零零壹貳"},
      {"abc", ""},
      {"12abc", ""},
      {"", ""},
      {Value(), ""},
      {Value(true), ""},
      {"２", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(basBase_Num2Cstr8(c.v), c.want) << c.v.ToText();
  EXPECT_TRUE(ui.boxes.empty());
}

// Each of these texts is nine characters long, one more than the eight-character field.
TEST_F(ChecksTest, AmountLongerThanEightCharactersIsShown) {
  for (const Value& v : {Value(123456789), Value("1234567.5"), Value(-12345678)}) {
    // The boxes are cleared per value, so each value must show exactly one box of its own.
    ui.boxes.clear();
    EXPECT_EQ(basBase_Num2Cstr8(v), "") << v.ToText();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("處理程序: (basBase_Num2Cstr8)"), std::string::npos);
  }
  // Entries are written in the code page, so the file is converted back before searching it.
  EXPECT_NE(FromAnsi(test::ReadAll(gErrFile)).find("(basBase_Num2Cstr8)"), std::string::npos);
}

}  // namespace
}  // namespace backroom
