/*
 * Tests the routines that turn values into SQL literals and date texts. They cover quoting with
 * doubled apostrophes, date literals for each database dialect, dates saved under the configured
 * calendar form, display formats, and conversions to and from ROC-year texts. SetUp fixes the
 * calendar form, date separator and date quote that these routines read from global settings;
 * TearDown restores the globals and the dialect and clears the error state. Most tests also check
 * that no box was shown, because an unreadable date gives an empty text or NULL rather than an
 * error; the ROC text routines are the exception.
 */
#include "base/sql_literals.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

// Every date used here is valid, so value() always finds one to unwrap.
DateTime D(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime::Make(y, m, d, h, mi, s).value();
}

class SqlLiteralsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gErrFile = dir / "X.ERR";
    gCalendar = "YYYY/MM/DD";
    gDateSep = "/";
    gDBDateQuote = "'";
  }
  void TearDown() override {
    ResetGlobals();
    ResetDialect();
    ClearErr();
  }
  // The error entries written so far, in UTF-8.
  std::string ErrLog() const { return FromAnsi(test::ReadAll(gErrFile)); }
  test::TempDir dir;
  test::ScriptedUi ui;
};

TEST_F(SqlLiteralsTest, QuotingDoublesApostrophesAndTrimsSpacesOnly) {
  struct Case { Value v; const char* quote; const char* quoteR; };
  // SQLQuote trims spaces at both ends and SQLQuoteR only on the right: "  12 " gives '12' and '
  // 12', and " ' " gives '''' and ' '''. Non-text values are turned into text first, true as True
  // and a date as 2024/03/15.
  const Case cases[] = {
      {"O'Neil", "'O''Neil'", "'O''Neil'"},
      {"it's", "'it''s'", "'it''s'"},
      {"", "''", "''"},
      {"    ", "''", "''"},
      {"  12 ", "'12'", "'  12'"},
      {"'", "''''", "''''"},
      {" ' ", "''''", "' '''"},
      {"\t a\t ", "'\t a\t'", "'\t a\t'"},  // tabs are not blanks here
      {"台北'店", "'台北''店'", "'台北''店'"},
      {Value(), "''", "''"},
      {Value(12), "'12'", "'12'"},
      {Value(-1.5), "'-1.5'", "'-1.5'"},
      {Value(true), "'True'", "'True'"},
      {Value(D(2024, 3, 15)), "'2024/03/15'", "'2024/03/15'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SQLQuote(c.v), c.quote) << c.quote;
    // The V and R forms return their literal wrapped in a Value.
    EXPECT_EQ(SQLQuoteV(c.v), Value(c.quote));
    EXPECT_EQ(SQLQuoteR(c.v), Value(c.quoteR));
  }
}

TEST_F(SqlLiteralsTest, QuotDateForEveryDialect) {
  // A day with a time: every dialect writes the seconds, so 9:05 becomes 09:05:00.
  const Value when(D(2024, 3, 15, 9, 5));
  struct Row { const char* type; const char* quote; const char* want; };
  const Row rows[] = {
      {"MS_SQL", "'", "'2024/03/15 09:05:00'"},
      {"ORACLE", "TO_DATE", "TO_DATE('2024/03/15 09:05:00','YYYY/MM/DD HH24:MI:SS')"},
      {"PG_SQL", "'", "'2024/03/15 09:05:00'"},
      {"ACCESS", "#", "#2024/03/15 09:05:00#"},
      {"SQL_DB", "'", "'2024/03/15 09:05:00'"},
      {"SQLITE", "'", "'2024/03/15 09:05:00'"},
  };
  for (const Row& r : rows) {
    gDBType = r.type;
    gDBDateQuote = r.quote;
    // Without a provider, the quote decides: # wraps the text, TO_DATE builds a call with a format
    // mask, and a plain quote wraps the text in quotes.
    EXPECT_EQ(QuotDate(when), r.want) << r.type;
    EXPECT_EQ(QuotDate(when, "SQLOLEDB"), r.want) << r.type;
    // The upper-case provider name forces the TO_DATE form whatever gDBType and gDBDateQuote say;
    // the other provider leaves the dialect's form.
    EXPECT_EQ(QuotDate(when, "MSDAORA"), "TO_DATE('2024/03/15 09:05:00','YYYY/MM/DD HH24:MI:SS')") << r.type;
    EXPECT_EQ(QuotDate(when, "msdaora"), r.want) << "provider compared exactly";
    // An empty Value gives the unquoted keyword NULL in every dialect.
    EXPECT_EQ(QuotDate(Value()), "NULL") << r.type;
  }
}

TEST_F(SqlLiteralsTest, QuotDateReadsTextsAndRebuildsTheLiteral) {
  struct Case { Value v; const char* want; };
  // Texts are trimmed and read as dates with - or / and an optional time, then the literal is
  // rebuilt from the parsed date. Text that does not read whole, an impossible day or trailing
  // characters gives NULL, and so do numbers and booleans.
  const Case cases[] = {
      {"2024/03/15", "'2024/03/15 00:00:00'"},
      {"2024-3-5 14:05", "'2024/03/05 14:05:00'"},
      {" 2024/03/15 23:59:59 ", "'2024/03/15 23:59:59'"},
      {"", "NULL"},
      {"2024/02/30", "NULL"},
      {"2024/03/15' OR '1'='1", "NULL"},
      {"2024/03/15 00:00:00'); DROP TABLE OCHECK; --", "NULL"},
      {Value(45000), "NULL"},
      {Value(true), "NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuotDate(c.v), c.want) << c.v.ToText();
  EXPECT_TRUE(ui.boxes.empty());
}

struct SaveCase { const char* calendar; const char* text; const char* want; };

TEST_F(SqlLiteralsTest, DBDateSaveByCalendar) {
  const SaveCase cases[] = {
      {"CC/MM/DD", "99/12/31", "2010/12/31"},
      {"CC/MM/DD", "01/01/01", "1912/01/01"},
      {"CC/MM/DD", "113/03/15", ""},  // 9 characters: three-digit years do not fit this form
      {"CC/MM/DD", "99/02/30", ""},
      {"CC/MM/DD", "89/02/29", "2000/02/29"},
      {"CC/MM/DD", "90/02/29", ""},
      {"CC/MM/DD", "99-12-31", "2010/12/31"},  // the separators are not read
      {"CC/MM/DD", "ab/12/31", ""},
      {"CC/MM/DD", "99/1a/31", ""},
      {"CC/MM/DD", "9/12/31", ""},
      {"CC/MM/DD", " 99/12/31", ""},  // the untrimmed length counts
      {"CC/MM/DD", "", ""},
      {"YYYY/MM/DD", "2024/03/15", "2024/03/15"},
      {"YYYY/MM/DD", "2024/02/30", ""},
      {"YYYY/MM/DD", "2024-03-15", ""},
      {"YYYY/MM/DD", "2024/3/15", ""},
      {"YYYY/MM/DD", "2024/3/15 ", "2024/03/15"},  // ten characters; the stored form is written out
      {"YYYY/MM/DD", " 2024/03/15", ""},
      {"YYYY/MM/DD", "2024/03/15 10:00", ""},
      {"YY/MM/DD", "24/03/15", "2024/03/15"},
      {"YY/MM/DD", " 24/03/15 ", "2024/03/15"},
      {"YY/MM/DD", "24/02/29", "2024/02/29"},
      {"YY/MM/DD", "23/02/29", ""},
      {"YY/MM/DD", "24/3/5", "2024/03/05"},
      {"YY/MM/DD", "2024/03/15", ""},
      {"YY/MM/DD", "", ""},
      {"YYMMDD", "240315", ""},
      {"YYYY/MM", "24/03/15", "2024/03/15"},
  };
  for (const SaveCase& c : cases) {
    gCalendar = c.calendar;
    EXPECT_EQ(DBDateSave(c.text), c.want) << c.calendar << " [" << c.text << "]";
  }
  EXPECT_TRUE(ui.boxes.empty()) << "a date that does not read is no error";
}

TEST_F(SqlLiteralsTest, DBDateSaveCountsCharactersNotBytes) {
  // Lengths are counted in characters, so a CJK character or an emoji between the fields counts
  // like a slash and the total is still eight; a ninth character refuses the text. The
  // ten-character YYYY text fails because it does not read as a date.
  const SaveCase cases[] = {
      {"CC/MM/DD", "99年12月31", "2010/12/31"},
      {"CC/MM/DD", "99😀12😀31", "2010/12/31"},  // a character CP950 cannot hold is still one character
      {"CC/MM/DD", "99年12月31日", ""},
      {"YYYY/MM/DD", "2024年03月15", ""},
  };
  for (const SaveCase& c : cases) {
    gCalendar = c.calendar;
    EXPECT_EQ(DBDateSave(c.text), c.want) << c.calendar << " [" << c.text << "]";
  }
}

TEST_F(SqlLiteralsTest, DBDateDispByFormat) {
  gDateSep = "-";
  // The time of day is dropped: the hh:mm:ss format shows 00:00:00 for this 14:05:09 value.
  const Value day(D(2024, 3, 15, 14, 5, 9));
  struct Case { const char* format; const char* want; };
  // The slash forms with a day take gDateSep in place of their slashes; CCMMDD and YYMMDD have no
  // separator, YYYY/MM keeps its slash, and other formats are applied as written.
  const Case cases[] = {
      {"CCMMDD", "1130315"},          {"YYYY/MM", "2024/03"},        {"YYMMDD", "240315"},
      {"CC/MM/DD", "113-03-15"},      {"YYYY/MM/DD", "2024-03-15"}, {"YY/MM/DD", "24-03-15"},
      {"YYYY年MM月DD日", "2024年03月15日"}, {"DD.MM.YYYY", "15.03.2024"}, {"YYYY/MM/DD hh:mm:ss", "2024/03/15 00:00:00"},
      {"yyyy/mm/dd", "2024/03/15"},  // only the six exact names use gDateSep
  };
  for (const Case& c : cases) EXPECT_EQ(DBDateDisp(day, std::string(c.format)), c.want) << c.format;

  gCalendar = "CC/MM/DD";
  // With no format, gCalendar decides: 2009 minus 1911 gives ROC year 98, and 1912 gives 1, padded
  // to 01.
  EXPECT_EQ(DBDateDisp("2009/03/15"), "98-03-15");
  EXPECT_EQ(DBDateDisp("1912/01/02"), "01-01-02");
  gCalendar = "CCMMDD";
  // 1900 minus 1911 is -11.
  EXPECT_EQ(DBDateDisp("1900/01/02"), "-110102") << "before the ROC the sign stays in front";
  gCalendar = "YYYY/MM/DD";
  // A text with a time is read, and only its date is shown.
  EXPECT_EQ(DBDateDisp("2024/3/5 23:59"), "2024-03-05");
  for (const Value& notDate : {Value(), Value(""), Value("2024/02/30"), Value(20240315), Value("abc")})
    EXPECT_EQ(DBDateDisp(notDate), "") << notDate.ToText();
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SqlLiteralsTest, DateAddSepInsertsTheSeparatorByCharacters) {
  struct Case { const char* sep; const char* text; const char* want; };
  // Six characters split 2/2/2 and eight split 4/2/2, each character counting as one however many
  // bytes it takes. A ten-character text passes unchanged only when it already carries the current
  // separator, and any other length gives an empty text.
  const Case cases[] = {
      {"/", "240315", "24/03/15"},
      {"/", "20240315", "2024/03/15"},
      {"/", "2024/03/15", "2024/03/15"},
      {"/", "12345", ""},
      {"/", "", ""},
      {"/", "1234567", ""},
      {"-", "20240315", "2024-03-15"},
      {"-", "2024/03/15", ""},
      {"/", "abcdef", "ab/cd/ef"},
      {"/", "一二三四五六", "一二/三四/五六"},
      {"/", "一二三四五六七八", "一二三四/五六/七八"},
      {"/", "😀😀😀😀😀😀", "😀😀/😀😀/😀😀"},
  };
  for (const Case& c : cases) {
    gDateSep = c.sep;
    EXPECT_EQ(dateAddSep(c.text), c.want) << c.sep << " [" << c.text << "]";
  }
}

TEST_F(SqlLiteralsTest, RocDateTexts) {
  struct Case { Value date; const char* d6; const char* d8; const char* d12; };
  // The ROC year is AD minus 1911 and has at least two digits, three from 2011 (year 100). D6
  // joins the fields, D8 separates them with slashes, and D12 with 年, 月 and 日. A time of day is
  // ignored, and a text is read as a date.
  const Case cases[] = {
      {Value(D(2024, 3, 15)), "1130315", "113/03/15", "113年03月15日"},
      {Value(D(2009, 3, 15, 23, 0)), "980315", "98/03/15", "98年03月15日"},
      {Value(D(1912, 1, 2)), "010102", "01/01/02", "01年01月02日"},
      {Value(D(2010, 12, 31)), "991231", "99/12/31", "99年12月31日"},
      {Value(D(2011, 1, 1)), "1000101", "100/01/01", "100年01月01日"},
      {Value("2024/3/5"), "1130305", "113/03/05", "113年03月05日"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ROCDate6(c.date), c.d6);
    EXPECT_EQ(ROCSDate(c.date), c.d6);
    EXPECT_EQ(ROCDate8(c.date), c.d8);
    EXPECT_EQ(ROCDate12(c.date), c.d12);
  }
  // An empty Value gives blank fields, unlike a call with no argument, which means today.
  EXPECT_EQ(ROCDate12(Value()), "  年  月  日");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SqlLiteralsTest, RocDateTextsDefaultToToday) {
  // Reading the date before and after the call covers a change of day during it.
  const std::string before = ROCDate8(Value(DateTime::Now()));
  const std::string today = ROCDate8();
  const std::string after = ROCDate8(Value(DateTime::Now()));
  EXPECT_TRUE(today == before || today == after) << today;
  // Seven characters holds while the ROC year has three digits.
  EXPECT_EQ(ROCDate6().size(), 7u);
  EXPECT_EQ(ROCDate12().size(), ROCDate12(Value(DateTime::Now())).size());
}

TEST_F(SqlLiteralsTest, RocDateOfANonDateIsShownUnderTheOperationsName) {
  // Each routine takes an optional Value, so a pointer to any of the four fits one type.
  const std::pair<const char*, std::string (*)(const std::optional<Value>&)> ops[] = {
      {"ROCDate6", ROCDate6}, {"ROCSDate", ROCSDate}, {"ROCDate8", ROCDate8}, {"ROCDate12", ROCDate12}};
  for (const auto& [name, op] : ops) {
    ui.boxes.clear();
    // Each non-date shows one box naming the routine, writes that name to the error file and
    // beeps, so the four routines make four beeps.
    EXPECT_EQ(op(Value("abc")), "") << name;
    ASSERT_EQ(ui.boxes.size(), 1u) << name;
    EXPECT_NE(ui.boxes[0].text.find("處理程序: (" + std::string(name) + ")"), std::string::npos) << ui.boxes[0].text;
    EXPECT_NE(ErrLog().find("(" + std::string(name) + ")"), std::string::npos);
  }
  EXPECT_EQ(ui.beeps, 4);
}

TEST_F(SqlLiteralsTest, Roc2AdReadsEightAndNineCharacterTexts) {
  struct Case { const char* text; const char* want; };
  // Texts of eight or nine characters with any separator characters: the year is the leading two
  // or three characters, so " 99" reads as 99, 999 gives 2910 and 000 gives 1911. Ten characters,
  // a short field, a minus sign, month 0 or 13, and 29 February of a common year (ROC 112, AD
  // 2023) each give an empty text.
  const Case cases[] = {
      {"113/03/15", "2024/03/15"}, {"99/12/31", "2010/12/31"},   {"098/03/15", "2009/03/15"},
      {"113-03-15", "2024/03/15"}, {"113年03月15", "2024/03/15"}, {"99年12月31", "2010/12/31"},
      {"113😀03😀15", "2024/03/15"}, {"000/01/01", "1911/01/01"},  {"113/02/29", "2024/02/29"},
      {"112/02/29", ""},           {"113/13/01", ""},             {"113/00/10", ""},
      {"11a/03/15", ""},           {"113/03/1", ""},              {"2024/03/15", ""},
      {"1130315", ""},             {"", ""},                      {"113/03/15 ", ""},
      {" 99/12/31", "2010/12/31"}, {"999/12/31", "2910/12/31"},   {"-99/12/31", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ROC2AD(c.text), c.want) << "[" << c.text << "]";
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ErrLog(), "");
}

TEST_F(SqlLiteralsTest, ChineseWeekdayFromMonday) {
  const char* want[] = {"一", "二", "三", "四", "五", "六", "日"};
  // 11 March 2024 is a Monday, so the days 11 to 17 run from 一 to 日.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(basBase_CWeekDay(Value(D(2024, 3, 11 + i))), want[i]);
  EXPECT_EQ(basBase_CWeekDay("2024-03-17"), "日");
  EXPECT_EQ(basBase_CWeekDay("2024/03/17 23:59:59"), "日");
  // Empty values, numbers and unreadable texts give an empty name.
  EXPECT_EQ(basBase_CWeekDay(Value()), "");
  EXPECT_EQ(basBase_CWeekDay(Value(7)), "");
  EXPECT_EQ(basBase_CWeekDay("星期日"), "");
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace backroom
