// Table text files on SQLite and PostgreSQL: the written format byte for byte, loading it back, bad
// and hostile lines, and the tab dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/log.h"
#include "base/text_compare.h"
#include "db/table_text.h"
#include "tests/support/db_fixture.h"
#include "tests/support/scripted_ui.h"

namespace backroom {
namespace {

using test::Backend;

// Dereferences the result of DateTime::Make without a check, so it must only be given valid dates.
DateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *DateTime::Make(y, mo, d, h, mi, s); }

// A file's lines, decoded; each must end with CR LF.
std::vector<std::string> FileLines(const std::string& path) {
  const std::string bytes = test::ReadAll(path);
  std::vector<std::string> lines;
  // Moves start past each CR LF (end + 2). For example, "a\r\nb\r\n" gives "a" and "b", while
  // "a\r\nb" records a failure and drops "b".
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no CR LF: " << bytes.substr(start);
      break;
    }
    lines.push_back(FromAnsi(bytes.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

// Runs once per backend against a fresh database from db, which is built from GetParam(). Item and
// ItemCopy get identical columns so a written file can be loaded back. The error and run logs
// point into the test's own temp directory.
class TableTextTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    gErrFile = dir / "T.ERR";
    gLogFile = dir / "T.LOG";
    cnn = db.Open();
    Exec("CREATE TABLE Item (RNo integer, Code varchar(20), Dscp varchar(40), Qty integer, "
         "Price double precision, UpdDate timestamp, Active boolean)");
    Exec("CREATE TABLE ItemCopy (RNo integer, Code varchar(20), Dscp varchar(40), Qty integer, "
         "Price double precision, UpdDate timestamp, Active boolean)");
  }
  void TearDown() override {
    // Puts the global settings back and clears the recorded error so the next test starts from
    // nothing.
    ResetGlobals();
    ClearErr();
  }

  void Exec(const std::string& sql, const std::vector<Value>& params = {}) { cnn->Execute(sql, params); }
  // A header line as the database names the columns: PostgreSQL folds unquoted names to lower case.
  std::string Names(const std::string& header) const {
    std::string names = header;
    // Lower-cases only on PostgreSQL, so "Code,Dscp" becomes "code,dscp" there and stays as
    // written on SQLite.
    if (GetParam() == Backend::Postgres)
      for (char& c : names) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return names;
  }
  Recordset Query(const std::string& sql) { return cnn->Execute(sql); }
  long Count(const std::string& table) {
    return static_cast<long>(Query("SELECT count(*) AS n FROM " + table)["n"].ToNumber());
  }
  // The rows of a query, each as its fields' texts joined with "|" (a null is "<null>").
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    for (Recordset rs = Query(sql); !rs.AtEnd(); rs.MoveNext()) {
      std::string row;
      for (size_t i = 0; i < rs.FieldCount(); ++i)
        row += (i ? "|" : "") + (rs.Field(i).IsNull() ? std::string("<null>") : rs.Field(i).ToText());
      rows.push_back(row);
    }
    return rows;
  }
  // Returns "" when no log file exists, so a test can check that nothing was logged by comparing
  // with "".
  std::string Log() { return std::filesystem::exists(gLogFile) ? FromAnsi(test::ReadAll(gLogFile)) : ""; }
  std::string ErrLog() { return std::filesystem::exists(gErrFile) ? FromAnsi(test::ReadAll(gErrFile)) : ""; }
  // A table text file from UTF-8 lines, in the ANSI code page with CR LF.
  std::string TextFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    // Converts each line to ANSI and ends it with CR LF, the same framing the writer produces.
    for (const std::string& line : lines) bytes += ToAnsi(line) + "\r\n";
    test::WriteAll(dir / name, bytes);
    return dir / name;
  }
  // The five rows cover an apostrophe with Chinese text; a row that is null except for a
  // blank-padded Dscp; a comma inside a code; a negative quantity; a large, an inexact (0.1 + 0.2)
  // and a tiny double; and null and set dates and Booleans.
  void AddSampleItems() {
    const std::string insert = "INSERT INTO Item VALUES (?, ?, ?, ?, ?, ?, ?)";
    Exec(insert, {1, "A01", "O'Brien 麵包", 3, 1.5, Date(2024, 3, 5, 14, 7, 9), true});
    Exec(insert, {2, Value(), "  padded  ", Value(), Value(), Value(), Value()});
    Exec(insert, {3, "C,3", "", -7, 1e16, Date(2024, 12, 31), false});
    Exec(insert, {4, "D04", "小數", 0, 0.1 + 0.2, Date(1999, 1, 2, 3, 4, 5), false});
    Exec(insert, {5, "E05", "tiny", 12, 1e-5, Value(), true});
  }

  test::TempDir dir;
  test::ScriptedUi ui;
  test::TestDatabase db{GetParam()};
  ConnectionPtr cnn;
};

TEST_P(TableTextTest, WritesHeaderAndFieldTextsByTypeInAnsiWithCrLf) {
  AddSampleItems();
  Recordset rs = Query("SELECT * FROM Item ORDER BY RNo");
  const std::string path = dir / "Item.TXT";
  // The header leaves out RNo because it is the first column. Texts are quoted with doubled
  // apostrophes and trimmed. A null text is written as '', a null number as 0, a null date as NULL
  // and a null Boolean as an empty field. Doubles are written as 1E+16, 0.3 and 1E-05.
  ASSERT_TRUE(SaveRST2CSV(rs, path));
  EXPECT_TRUE(rs.AtEnd()) << "the writer leaves the recordset at its end";

  const std::string expected =
      Names("Code,Dscp,Qty,Price,UpdDate,Active") + "\r\n"
      "'A01','O''Brien \xC4\xD1\xA5\x5D',3,1.5,'2024/03/05 14:07:09',True\r\n"  // 麵包 in CP950
      "'','padded',0,0,NULL,\r\n"
      "'C,3','',-7,1E+16,'2024/12/31 00:00:00',False\r\n"
      "'D04','" + ToAnsi("小數") + "',0,0.3,'1999/01/02 03:04:05',False\r\n"
      "'E05','tiny',12,1E-05,NULL,True\r\n";
  EXPECT_EQ(test::ReadAll(path), expected);
  EXPECT_TRUE(ui.boxes.empty());

  // The first column is tested by name in any case; RNo elsewhere stays.
  rs = Query("SELECT RNo AS rno, Code FROM Item WHERE RNo = 1");
  ASSERT_TRUE(SaveRST2CSV(rs, path));
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{Names("Code"), "'A01'"}));
  rs = Query("SELECT Code, RNo FROM Item WHERE RNo = 1");
  ASSERT_TRUE(SaveRST2CSV(rs, path));
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{Names("Code,RNo"), "'A01',1"}));
}

TEST_P(TableTextTest, AppendModeAndEmptyRecordsets) {
  AddSampleItems();
  const std::string path = dir / "menu.TXT";
  // WriteTEXT adds one marker line, and each appending SaveRST2CSV adds a header and its rows
  // after it. That stacks two blocks into seven lines.
  WriteTEXT("TABLECSV_Item", path);
  Recordset rs = Query("SELECT Code, Qty FROM Item WHERE RNo < 3 ORDER BY RNo");
  ASSERT_TRUE(SaveRST2CSV(rs, path, true));
  WriteTEXT("TABLECSV_Item", path);
  rs = Query("SELECT Code, Qty FROM Item WHERE RNo = 4");
  ASSERT_TRUE(SaveRST2CSV(rs, path, true));
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{"TABLECSV_Item", Names("Code,Qty"), "'A01',3", "'',0",
                                                       "TABLECSV_Item", Names("Code,Qty"), "'D04',0"}));

  // No rows: false, and the file is neither created nor touched.
  rs = Query("SELECT Code FROM Item WHERE RNo > 99");
  EXPECT_FALSE(SaveRST2CSV(rs, dir / "none.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.TXT"));
  rs = Query("SELECT Code FROM Item WHERE RNo > 99");
  // Even without append, an empty recordset leaves the existing seven-line file as it was.
  EXPECT_FALSE(SaveRST2CSV(rs, path));
  EXPECT_EQ(FileLines(path).size(), 7u);
  EXPECT_TRUE(ui.boxes.empty()) << "an empty recordset is no error";

  // A file that cannot be opened is an error, shown under the writer's name.
  rs = Query("SELECT Code FROM Item");
  EXPECT_FALSE(SaveRST2CSV(rs, dir / "no/such/folder/x.TXT"));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ErrLog().find("SaveRST2CSV"), std::string::npos);
}

TEST_P(TableTextTest, SaveDDTableWritesBlocksIntoTheCallersFile) {
  AddSampleItems();
  const std::string path = dir / "TXN.TXT";
  // The caller opens the file and keeps it. SaveDDTable writes a marker, a header and the rows
  // into it, and drops a leading RNo just as SaveRST2CSV does.
  OutputFile file(path);
  Recordset rs = Query("SELECT RNo, Code FROM Item WHERE RNo IN (1, 4) ORDER BY RNo");
  EXPECT_TRUE(SaveDDTable("TABLECSV_Item", rs, file));
  rs = Query("SELECT Code FROM Item WHERE RNo > 99");
  EXPECT_FALSE(SaveDDTable("TABLECSV_EMPTY", rs, file)) << "only the marker line for no rows";
  rs = Query("SELECT Dscp FROM Item WHERE RNo = 1");
  EXPECT_TRUE(SaveDDTable("TABLECSV_點心", rs, file));
  EXPECT_TRUE(file.IsOpen()) << "the caller's file stays open";
  file.Close();
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{"TABLECSV_Item", Names("Code"), "'A01'", "'D04'", "TABLECSV_EMPTY",
                                                       "TABLECSV_點心", Names("Dscp"), "'O''Brien 麵包'"}));
  EXPECT_TRUE(ui.boxes.empty());

  // A default-constructed OutputFile is not open, so the write fails. The failure is shown once
  // and logged under SaveDDTable.
  OutputFile closed;
  rs = Query("SELECT Code FROM Item");
  EXPECT_FALSE(SaveDDTable("TABLECSV_Item", rs, closed));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ErrLog().find("SaveDDTable"), std::string::npos);
}

TEST_P(TableTextTest, WrittenFileLoadsBackWithTheFormatsRules) {
  AddSampleItems();
  Recordset rs = Query("SELECT * FROM Item WHERE RNo <> 3 ORDER BY RNo");
  const std::string path = dir / "Item.TXT";
  ASSERT_TRUE(SaveRST2CSV(rs, path));
  // Starts both counts at -1 so the test can see that the loader sets them.
  long lines = -1, errors = -1;
  ASSERT_TRUE(LoadText2DB(path, "ItemCopy", *cnn, lines, errors));
  // Only the four data lines are counted; the header is not.
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(errors, 0);
  // RNo was left out; O'Brien keeps its apostrophe, blanks are gone, a null text is '' and a null
  // number 0, a null date stays NULL and a null Boolean (an empty field) NULL.
  EXPECT_EQ(Rows("SELECT * FROM ItemCopy ORDER BY Code"),
            (std::vector<std::string>{"<null>||padded|0|0|<null>|<null>",
                                      "<null>|A01|O'Brien 麵包|3|1.5|2024/03/05 14:07:09|True",
                                      "<null>|D04|小數|0|0.3|1999/01/02 03:04:05|False",
                                      "<null>|E05|tiny|12|1E-05|<null>|True"}));
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(TableTextTest, ReadingFieldsHeaderQuotesAndFieldCountMismatch) {
  const std::string path =
      TextFile("hand.TXT", {"'Code',\"Dscp\",Qty,UpdDate",
                            "'A01','x',,#2024/03/05#",
                            "'B,1','y',1,NULL",  // a comma in a text: one field too many
                            "'C01','',-25,'2024/03/05 14:07:09'",
                            "'D01' , 'blanks around' ,  +4  ,null",
                            "",
                            "'E01','真',1E+1,'1999/12/31'"});
  long lines = 0, errors = 0;
  ASSERT_TRUE(LoadText2DB(path, "ItemCopy", *cnn, lines, errors));
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(errors, 2);
  // This shows the loader's rules: header names may be quoted either way, an empty field or NULL
  // in any case loads as null, #date# and quoted dates are taken, blanks around fields are
  // dropped, +4 loads as 4 and 1E+1 as 10.
  EXPECT_EQ(Rows("SELECT Code, Dscp, Qty, UpdDate FROM ItemCopy ORDER BY Code"),
            (std::vector<std::string>{"A01|x|<null>|2024/03/05", "C01||-25|2024/03/05 14:07:09",
                                      "D01|blanks around|4|<null>", "E01|真|10|1999/12/31"}));
  const std::string log = Log();
  EXPECT_NE(log.find(" => 行號:2欄位數不符,'B,1','y',1,NULL\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" => 行號:5欄位數不符,\r\n"), std::string::npos) << log;
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(TableTextTest, HeaderOnlyEmptyAndMissingFiles) {
  long lines = 99, errors = 99;
  // A header with no data lines succeeds and sets both counts to 0.
  ASSERT_TRUE(LoadText2DB(TextFile("head.TXT", {"Code,Dscp"}), "ItemCopy", *cnn, lines, errors));
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(errors, 0);
  lines = 0;
  ASSERT_TRUE(LoadTextToDB(TextFile("head2.TXT", {"Code,Dscp"}), "ItemCopy", *cnn, lines));
  EXPECT_EQ(lines, 0);
  EXPECT_TRUE(ui.boxes.empty());

  // No header: an error of the loader, shown; the counts keep what they held (the error count 0).
  test::WriteAll(dir / "empty.TXT", "");
  lines = 7, errors = 7;
  EXPECT_FALSE(LoadText2DB(dir / "empty.TXT", "ItemCopy", *cnn, lines, errors));
  EXPECT_EQ(lines, 7);
  EXPECT_EQ(errors, 0);
  // A missing file fails in both loaders and leaves lines untouched. Together with the empty file,
  // that makes three boxes.
  EXPECT_FALSE(LoadText2DB(dir / "missing.TXT", "ItemCopy", *cnn, lines, errors));
  EXPECT_FALSE(LoadTextToDB(dir / "missing.TXT", "ItemCopy", *cnn, lines));
  EXPECT_EQ(lines, 7);
  EXPECT_EQ(ui.boxes.size(), 3u);
  const std::string err = ErrLog();
  EXPECT_NE(err.find("LoadText2DB"), std::string::npos);
  EXPECT_NE(err.find("LoadTextToDB"), std::string::npos);
  EXPECT_EQ(Count("ItemCopy"), 0);
}

// Fields that are not one literal never reach the database: the table keeps its rows and each such
// line is counted and logged.
TEST_P(TableTextTest, HostileFieldsChangeNothingButTheErrorCount) {
  AddSampleItems();
  const std::vector<std::string> hostile = {
      "'x'); DROP TABLE Item; --,'closes the literal'",
      "'y','b'); DELETE FROM Item; --",
      "'z',(SELECT Dscp FROM Item WHERE RNo = 1)",
      "'w',-- a comment",
      "'v',/* comment */ 'x'",
      "'u',unquoted",
      "'t','a' || 'b'",
      "'s',#x#); DROP TABLE Item; --#",
      "'r','it's'",
      "'q',1; DELETE FROM Item",
      "'p',0x41",
      "'o',NULL OR 1=1",
      "'n',N'x'",
  };
  // The file has a good line first and a good line last, so the test shows that rejected lines in
  // between do not stop the load.
  std::vector<std::string> file = {"Code,Dscp", "'ok1','fine'"};
  file.insert(file.end(), hostile.begin(), hostile.end());
  // A doubled apostrophe inside one literal is data, and so are the semicolon and the comment
  // marks after it.
  file.push_back("'ok2','it''s; DROP TABLE Item; --'");
  long lines = 0, errors = 0;
  ASSERT_TRUE(LoadText2DB(TextFile("hostile.TXT", file), "ItemCopy", *cnn, lines, errors));
  // The + 2 counts ok1 and ok2; every other line is both counted and an error.
  EXPECT_EQ(lines, static_cast<long>(hostile.size()) + 2);
  EXPECT_EQ(errors, static_cast<long>(hostile.size()));
  EXPECT_EQ(Rows("SELECT Code, Dscp FROM ItemCopy ORDER BY Code"),
            (std::vector<std::string>{"ok1|fine", "ok2|it's; DROP TABLE Item; --"}));
  EXPECT_EQ(Count("Item"), 5);
  const std::string log = Log();
  // Each rejected line is logged verbatim after " => ".
  for (const std::string& line : hostile) EXPECT_NE(log.find(" => " + line + "\r\n"), std::string::npos) << line;
  EXPECT_NE(log.find("is not one SQL literal"), std::string::npos);
  EXPECT_EQ(log.find("INSERT INTO"), std::string::npos) << "no statement was built from them";

  // LoadTextToDB stops at the first such line; the line before it stays.
  Exec("DELETE FROM ItemCopy");
  lines = 42;
  // The false result leaves lines at 42. ok1 was inserted before the first rejected line and
  // stays.
  EXPECT_FALSE(LoadTextToDB(dir / "hostile.TXT", "ItemCopy", *cnn, lines));
  EXPECT_EQ(lines, 42);
  EXPECT_EQ(Rows("SELECT Code FROM ItemCopy"), (std::vector<std::string>{"ok1"}));
  EXPECT_EQ(Count("Item"), 5);
}

TEST_P(TableTextTest, TableAndColumnNamesMustBePlain) {
  AddSampleItems();
  const std::string good = TextFile("good.TXT", {"Code,Dscp", "'a','b'"});
  long lines = -1, errors = -1;
  // Rejects a semicolon, words and parentheses, a quoted name, an empty name and a leading digit
  // before any row is read, so lines keeps -1.
  for (const std::string table : {"ItemCopy; DROP TABLE Item", "ItemCopy (Code) SELECT Dscp FROM Item --",
                                  "\"ItemCopy\"", "", "1Item"}) {
    EXPECT_FALSE(LoadText2DB(good, table, *cnn, lines, errors)) << table;
    EXPECT_EQ(lines, -1);
  }
  // A header is rejected for a parenthesis, a comment, an empty trailing name or a blank inside a
  // name.
  for (const std::string header : {"Code,Dscp) SELECT Code, Dscp FROM Item; --", "Code,Dscp --", "Code,", "Co de,Dscp"}) {
    EXPECT_FALSE(LoadText2DB(TextFile("bad.TXT", {header, "'a','b'"}), "ItemCopy", *cnn, lines, errors)) << header;
  }
  EXPECT_FALSE(DumpTable(*cnn, "Item; DROP TABLE Item", dir / "dump.TXT"));
  // Five bad tables, four bad headers and one bad dump name make 10 boxes.
  EXPECT_EQ(ui.boxes.size(), 10u);
  EXPECT_NE(ui.boxes.front().text.find("is not a plain name"), std::string::npos) << ui.boxes.front().text;
  EXPECT_EQ(Count("ItemCopy"), 0);
  EXPECT_EQ(Count("Item"), 5);

  // Blanks around a name and quotes are no part of it.
  ASSERT_TRUE(LoadText2DB(TextFile("spaced.TXT", {" Code , 'Dscp'", "'a','b'"}), "ItemCopy", *cnn, lines, errors));
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(Rows("SELECT Code, Dscp FROM ItemCopy"), (std::vector<std::string>{"a|b"}));
}

// Many lines, so that rows go in batches: a batch with a bad row is replayed row by row and loses
// only that row; the log names the line, the statement its literals make and the database's reason.
TEST_P(TableTextTest, FailedInsertsAreLoggedAndSkippedInsideBatches) {
  Exec("CREATE TABLE Keyed (Code varchar(10) NOT NULL PRIMARY KEY, Qty integer)");
  std::vector<std::string> file = {"Code,Qty"};
  // file[0] is the header, and file[i] holds key Ki for i from 1 to 1200, so the index of each
  // replaced entry is its line number.
  for (int i = 1; i <= 1200; ++i) file.push_back("'K" + std::to_string(i) + "'," + std::to_string(i));
  file[10] = "'K3',10";     // a duplicate key
  file[250] = ",250";       // NULL into a NOT NULL column
  file[1199] = "'K1',1199"; // a duplicate in the last, partial batch
  file[600] = "'K600',bad"; // never reaches the database
  long lines = 0, errors = 0;
  ASSERT_TRUE(LoadText2DB(TextFile("keyed.TXT", file), "Keyed", *cnn, lines, errors));
  EXPECT_EQ(lines, 1200);
  // The four errors are the duplicate K3, the null key, the unparseable K600 line and the
  // duplicate K1. That leaves 1200 - 4 = 1196 rows.
  EXPECT_EQ(errors, 4);
  EXPECT_EQ(Count("Keyed"), 1196);
  // K10 and K1199 are absent because their lines were replaced. The first K3 and K1 keep their
  // quantities of 3 and 1.
  EXPECT_EQ(Rows("SELECT Qty FROM Keyed WHERE Code IN ('K3', 'K9', 'K11', 'K1198', 'K1') ORDER BY Qty"),
            (std::vector<std::string>{"1", "3", "9", "11", "1198"}));
  const std::string log = Log();
  const size_t at = log.find(" => 'K3',10\r\n");
  ASSERT_NE(at, std::string::npos) << log;
  // The statement entry follows the raw line. The search starts at that line's position, and the
  // spacing is matched exactly.
  EXPECT_NE(log.find(" => INSERT INTO Keyed ( Code,Qty )  Values ( 'K3',10 ) \r\n", at), std::string::npos);
  EXPECT_NE(log.find(" => INSERT INTO Keyed ( Code,Qty )  Values ( NULL,250 ) \r\n"), std::string::npos);
  EXPECT_NE(log.find(" => INSERT INTO Keyed ( Code,Qty )  Values ( 'K1',1199 ) \r\n"), std::string::npos);
  // Logged in line order.
  EXPECT_LT(log.find("'K3',10"), log.find(",250"));
  EXPECT_LT(log.find(",250"), log.find("'K600',bad"));
  EXPECT_LT(log.find("'K600',bad"), log.find("'K1',1199"));
  EXPECT_TRUE(ui.boxes.empty());

  // LoadTextToDB: the first failing insert ends the load; the lines before it stay.
  Exec("DELETE FROM Keyed");
  file[10] = "'K10',10";
  lines = -1;
  EXPECT_FALSE(LoadTextToDB(TextFile("keyed2.TXT", file), "Keyed", *cnn, lines));
  EXPECT_EQ(lines, -1);
  EXPECT_EQ(Count("Keyed"), 249);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ErrLog().find("LoadTextToDB"), std::string::npos);

  file[250] = "'K250',250";
  file[600] = "'K600',600";
  file[1199] = "'K1199',1199";
  Exec("DELETE FROM Keyed");
  // With every bad line replaced, all 1200 lines load and lines is set to 1200.
  ASSERT_TRUE(LoadTextToDB(TextFile("keyed3.TXT", file), "Keyed", *cnn, lines));
  EXPECT_EQ(lines, 1200);
  EXPECT_EQ(Count("Keyed"), 1200);
}

TEST_P(TableTextTest, MissingTableFailsEveryLineAsItsInsertWould) {
  long lines = 0, errors = 0;
  // A missing table is not checked up front. The call returns true, and each line fails at its
  // insert and is counted and logged.
  ASSERT_TRUE(LoadText2DB(TextFile("x.TXT", {"Code", "'a'", "'b'"}), "NoSuchTable", *cnn, lines, errors));
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(errors, 2);
  const std::string log = Log();
  const std::string sql = " => INSERT INTO NoSuchTable ( Code )  Values ( 'b' ) \r\n";
  const size_t at = log.find(sql);
  ASSERT_NE(at, std::string::npos) << log;
  // The entry after the statement is the database's reason, which names the table.
  const std::string reason = log.substr(at + sql.size());
  // Upper-cases the reason so the test finds the table name whatever case the backend uses in its
  // message.
  EXPECT_NE(UpperAscii(reason).find("NOSUCHTABLE"), std::string::npos) << log;
}

TEST_P(TableTextTest, DumpTableWritesTabSeparatedPlainTexts) {
  AddSampleItems();
  Exec("CREATE TABLE Small (Code varchar(10), Dscp varchar(20), Qty integer, UpdDate timestamp)");
  Exec("INSERT INTO Small VALUES (?, ?, ?, ?)", {"A01", "O'Brien 麵包", 3, Date(2024, 3, 5)});
  Exec("INSERT INTO Small VALUES (?, ?, ?, ?)", {"B02", Value(), Value(), Value()});
  std::chrono::milliseconds elapsed{-1};
  // When given a pointer, DumpTable stores the elapsed time in it; the -1 start shows that it is
  // set.
  ASSERT_TRUE(DumpTable(*cnn, "Small", dir / "dump.TXT", &elapsed));
  EXPECT_GE(elapsed.count(), 0);
  auto lines = FileLines(dir / "dump.TXT");
  // Sorts the lines because the dump's row order is not fixed. Texts are unquoted, nulls are empty
  // and dates include the time.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"A01\tO'Brien 麵包\t3\t2024/03/05 00:00:00", "B02\t\t\t"}));

  // A null in the first column stops the dump.
  Exec("INSERT INTO Small VALUES (?, ?, ?, ?)", {Value(), "x", 1, Value()});
  EXPECT_FALSE(DumpTable(*cnn, "Small", dir / "dump.TXT"));
  // A missing table also fails. Together with the null first column, that gives two boxes under
  // DumpTable.
  EXPECT_FALSE(DumpTable(*cnn, "NoSuchTable", dir / "dump.TXT"));
  EXPECT_EQ(ui.boxes.size(), 2u);
  EXPECT_NE(ErrLog().find("DumpTable"), std::string::npos);
}

// Creates one instance per native backend, named by its label.
INSTANTIATE_TEST_SUITE_P(Db, TableTextTest, ::testing::ValuesIn(test::NativeBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

TEST(StripQuotes, OnePairOfEnclosingQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'Code'", "Code"}, {"\"Dscp\"", "Dscp"}, {"'Code\"", "Code"}, {"'Code", "Code"}, {"Code'", "Code"},
      {"Code", "Code"},   {"''", ""},           {"\"\"", "\"\""},   {"'", "'"},        {"", ""},
      {"'''", "'"},       {"麵", "麵"},         {"'麵'", "麵"},     {"a'b", "a'b"},
  };
  // At most one enclosing pair of either quote is removed, and an unmatched or one-sided quote
  // also goes, as in "'Code" becoming Code. The cases "\"\"" and a lone "'" stay as written, while
  // "''" gives "" and "'''" gives "'".
  for (const auto& [in, out] : cases) EXPECT_EQ(StripQuotes(in), out) << in;
}

}  // namespace
}  // namespace backroom
