/*
 * Checks the date and variant value types against tables of inputs and wanted results.
 * DateTime::Make returns an empty optional for impossible parts, and the helper D turns that into
 * a plain DateTime for use as an expected value. The date tests cover validation, text parsing,
 * template formatting, weekday numbering, and calendar arithmetic with its range failures. The
 * Value tests cover each kind's text, number and date readings, and show that different kinds stay
 * apart when compared.
 */
#include "base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/error.h"

namespace backroom {
namespace {

// A rejected combination records a non-fatal failure naming the date and yields a default
// DateTime, so the table around the call can still be built.
DateTime D(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  auto dt = DateTime::Make(y, m, d, h, mi, s);
  EXPECT_TRUE(dt.has_value()) << y << "/" << m << "/" << d;
  return dt.value_or(DateTime());
}

TEST(DateTimeTest, MakeAcceptsOnlyRealDatesAndTimes) {
  // Leap rules: 2024 and 2000 have 29 February, while 2023 and 1900 do not, because 1900 is a
  // century year not divisible by 400. The other rows probe each field's lower and upper bound and
  // the year range 1 to 9999.
  struct Case { int y, m, d, h, mi, s; bool ok; };
  const Case cases[] = {
      {2024, 2, 29, 0, 0, 0, true},   {2023, 2, 29, 0, 0, 0, false}, {1900, 2, 29, 0, 0, 0, false},
      {2000, 2, 29, 0, 0, 0, true},   {2024, 4, 31, 0, 0, 0, false}, {2024, 12, 31, 23, 59, 59, true},
      {2024, 13, 1, 0, 0, 0, false},  {2024, 0, 1, 0, 0, 0, false},  {2024, 1, 0, 0, 0, 0, false},
      {2024, 1, 1, 24, 0, 0, false},  {2024, 1, 1, 0, 60, 0, false}, {2024, 1, 1, 0, 0, 60, false},
      {2024, 1, 1, -1, 0, 0, false},  {0, 1, 1, 0, 0, 0, false},     {1, 1, 1, 0, 0, 0, true},
      {9999, 12, 31, 0, 0, 0, true},  {10000, 1, 1, 0, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateTime::Make(c.y, c.m, c.d, c.h, c.mi, c.s).has_value(), c.ok)
        << c.y << "/" << c.m << "/" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST(DateTimeTest, ParseDateReadsTheUsualLayoutsAndRejectsImpossibleOnes) {
  struct Case { const char* text; std::optional<DateTime> want; };
  // Both separators must be the same, blanks around the text are skipped, and a time needs hours
  // and minutes. Two-digit years 24 and 29 land in the 2000s and 30 in the 1900s. A five-digit
  // year, a three-digit month or year 0 is rejected.
  const Case cases[] = {
      {"2024/03/15", D(2024, 3, 15)},
      {"2024-03-15", D(2024, 3, 15)},
      {"2024.03.15", D(2024, 3, 15)},
      {"2024/3/5", D(2024, 3, 5)},
      {"  2024/03/15  ", D(2024, 3, 15)},
      {"2024/03/15 14:05", D(2024, 3, 15, 14, 5)},
      {"2024/03/15 14:05:09", D(2024, 3, 15, 14, 5, 9)},
      {"2024-03-15  9:05:09", D(2024, 3, 15, 9, 5, 9)},
      {"24/03/15", D(2024, 3, 15)},   // two-digit years as Windows reads them
      {"29/01/01", D(2029, 1, 1)},
      {"30/01/01", D(1930, 1, 1)},
      {"113/03/15", D(113, 3, 15)},   // three digits are the year itself
      {"2024/02/29", D(2024, 2, 29)},
      {"2024/02/30", std::nullopt},
      {"2023/02/29", std::nullopt},
      {"2024/13/01", std::nullopt},
      {"2024/03/15 24:00", std::nullopt},
      {"2024/03/15 12:60", std::nullopt},
      {"2024/03/15 12", std::nullopt},
      {"2024/03/15 12:00:00:00", std::nullopt},
      {"2024/03/15x", std::nullopt},
      {"2024/03-15", std::nullopt},
      {"20240315", std::nullopt},
      {"02024/03/15", std::nullopt},
      {"2024/003/15", std::nullopt},
      {"0000/01/01", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2024/", std::nullopt},
      {"2024/03/", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text), c.want) << "[" << c.text << "]";
}

// Dashes or an added time make ParseSlashDate fail on text that ParseDate accepts.
TEST(DateTimeTest, SlashDateTakesSlashesAndNoTime) {
  EXPECT_EQ(ParseSlashDate("2024/3/15"), D(2024, 3, 15));
  EXPECT_EQ(ParseSlashDate("2024-03-15"), std::nullopt);
  EXPECT_EQ(ParseSlashDate("2024/03/15 10:00"), std::nullopt);
}

// Letters are read without regard to case. An m means minutes after an hour field or before a
// seconds field and the month otherwise, and n always means minutes. Doubled letters pad to two
// digits, single ones do not, and any other character, CJK text included, is copied.
TEST(DateTimeTest, FormatFillsTemplates) {
  const DateTime t = D(2024, 3, 5, 14, 7, 9);
  struct Case { const char* tmpl; const char* want; };
  const Case cases[] = {
      {"YYYY/MM/DD hh:mm:ss", "2024/03/05 14:07:09"},
      {"yyyy-mm-dd HH:nn:SS", "2024-03-05 14:07:09"},
      {"YYMMDD", "240305"},
      {"YYYY年MM月DD日", "2024年03月05日"},
      {"DD.MM.YYYY", "05.03.2024"},
      {"yyyy/m/d h:m", "2024/3/5 14:7"},
      {"mm:ss", "07:09"},  // minutes before seconds
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Format(c.tmpl), c.want) << c.tmpl;
  // YYYY zero-pads a small year and YY keeps its last two digits: year 5 gives 0005 and 05.
  EXPECT_EQ(D(5, 1, 2).Format("YYYY/YY"), "0005/05");
}

// 1 is Monday and 7 is Sunday; 17 March 2024 was a Sunday, so it gives 7 and the next day gives 1.
TEST(DateTimeTest, WeekdayCountsFromMonday) {
  struct Case { DateTime d; int want; };
  const Case cases[] = {
      {D(2024, 3, 17), 7}, {D(2024, 3, 18), 1}, {D(1970, 1, 1), 4}, {D(1969, 12, 31), 3},
      {D(2000, 2, 29), 2}, {D(1, 1, 1), 1},     {D(9999, 12, 31), 5}, {D(1899, 12, 30), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.d.Weekday(), c.want) << c.d.ToText();
}

// Both steps keep the time of day. AddMonths clamps the day to the end of the target month: 31
// January plus one month is 29 February in 2024 but 28 February in 2023.
TEST(DateTimeTest, AddingDaysAndMonthsCrossesYearsAndKeepsTheTime) {
  EXPECT_EQ(D(2024, 2, 28, 10, 1, 2).AddDays(1), D(2024, 2, 29, 10, 1, 2));
  EXPECT_EQ(D(2024, 12, 31).AddDays(1), D(2025, 1, 1));
  EXPECT_EQ(D(2024, 3, 1).AddDays(-1), D(2024, 2, 29));
  EXPECT_EQ(D(2024, 1, 1).AddDays(366), D(2025, 1, 1));
  EXPECT_EQ(D(2024, 1, 31).AddMonths(1), D(2024, 2, 29));
  EXPECT_EQ(D(2023, 1, 31).AddMonths(1), D(2023, 2, 28));
  EXPECT_EQ(D(2024, 3, 31).AddMonths(-13), D(2023, 2, 28));
  EXPECT_EQ(D(2024, 11, 15).AddMonths(2), D(2025, 1, 15));
  // Stepping outside years 1 to 9999 throws Failure, and so do the extreme long long counts below.
  EXPECT_THROW(D(9999, 12, 31).AddDays(1), Failure);
  EXPECT_THROW(D(1, 1, 1).AddDays(-1), Failure);
  EXPECT_THROW(D(9999, 12, 1).AddMonths(1), Failure);
  EXPECT_THROW(D(1, 1, 1).AddMonths(-1), Failure);
  EXPECT_THROW(D(2024, 1, 1).AddDays(std::numeric_limits<long long>::min()), Failure);
  EXPECT_THROW(D(2024, 1, 1).AddMonths(std::numeric_limits<long long>::max()), Failure);
}

TEST(DateTimeTest, NowIsAValidDateNearTheClock) {
  const DateTime now = DateTime::Now();
  EXPECT_TRUE(DateTime::Make(now.Year(), now.Month(), now.Day(), now.Hour(), now.Minute(), now.Second()));
  EXPECT_GE(now.Year(), 2024);
}

// Fifteen significant digits are used, so 0.1 + 0.2 prints 0.3 and 2/3 ends in ...667. Negative
// zero prints 0. The exponent form with a signed two-digit exponent starts at 1E+15 and below
// 0.0001.
TEST(NumberToTextTest, PrintsAsWindowsDoes) {
  struct Case { double v; const char* want; };
  const Case cases[] = {
      {12, "12"},          {1.5, "1.5"},       {-1.25, "-1.25"},      {0.1 + 0.2, "0.3"},
      {0, "0"},            {-0.0, "0"},        {100000000000000.0, "100000000000000"},
      {1e15, "1E+15"},     {1e20, "1E+20"},    {0.0001, "0.0001"},    {0.00001, "1E-05"},
      {1234567890123456.0, "1.23456789012346E+15"}, {2.0 / 3, "0.666666666666667"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberToText(c.v), c.want) << c.want;
}

// Text converts to the number in its leading numeric prefix, or 0 if there is none, so the date
// text gives 2024. Booleans give 0, and dates print their time only when it is not midnight.
TEST(ValueTest, EachKindAsTextNumberAndDate) {
  const DateTime day = D(2024, 3, 15), stamp = D(2024, 3, 15, 9, 5, 0);
  struct Case { Value v; Value::Kind kind; const char* text; double number; std::optional<DateTime> date; };
  // -9007199254740993 has no exact double: the text keeps every digit, while ToNumber rounds to
  // -9007199254740992.
  const Case cases[] = {
      {Value(), Value::Kind::Null, "", 0, std::nullopt},
      {Value(12), Value::Kind::Integer, "12", 12, std::nullopt},
      {Value(int64_t{-9007199254740993}), Value::Kind::Integer, "-9007199254740993", -9007199254740992.0,
       std::nullopt},
      {Value(1.5), Value::Kind::Double, "1.5", 1.5, std::nullopt},
      {Value("12abc"), Value::Kind::Text, "12abc", 12, std::nullopt},
      {Value(" -3.5e1x"), Value::Kind::Text, " -3.5e1x", -35, std::nullopt},
      {Value("abc"), Value::Kind::Text, "abc", 0, std::nullopt},
      {Value("2024/03/15"), Value::Kind::Text, "2024/03/15", 2024, day},
      {Value(std::string("台北")), Value::Kind::Text, "台北", 0, std::nullopt},
      {Value(true), Value::Kind::Boolean, "True", 0, std::nullopt},
      {Value(false), Value::Kind::Boolean, "False", 0, std::nullopt},
      {Value(day), Value::Kind::Date, "2024/03/15", 2024, day},
      {Value(stamp), Value::Kind::Date, "2024/03/15 09:05:00", 2024, stamp},
      {Value(Bytes{'4', '2', 0xA4}), Value::Kind::Bytes, "42\xA4", 42, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.v.kind(), c.kind);
    EXPECT_EQ(c.v.ToText(), c.text);
    EXPECT_EQ(c.v.ToNumber(), c.number);
    EXPECT_EQ(c.v.AsDate(), c.date);
    EXPECT_EQ(c.v.ReadsAsDate(), c.date.has_value());
  }
}

// Equality compares the kind as well as the content, so 1, 1.0, true and "1" all differ. If<T>
// gives a pointer only when the held alternative is exactly T.
TEST(ValueTest, AlternativesAreKeptApart) {
  EXPECT_EQ(Value(1), Value(int64_t{1}));
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_EQ(Value('A').kind(), Value::Kind::Integer);
  ASSERT_NE(Value(2.5).If<double>(), nullptr);
  EXPECT_EQ(*Value(2.5).If<double>(), 2.5);
  EXPECT_EQ(Value(2.5).If<int64_t>(), nullptr);
  EXPECT_TRUE(Value().IsNull());
  EXPECT_TRUE(Value(3).IsNumber());
  EXPECT_FALSE(Value("3").IsNumber());
  EXPECT_TRUE(std::isnan(Value(std::nan("")).ToNumber()));
}

}  // namespace
}  // namespace backroom
