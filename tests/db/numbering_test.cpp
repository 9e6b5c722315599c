// Document numbering on real databases: xxNO draws, the getnonext function, the getNoNext
// procedure over ODBC, and real processes drawing from one counter at once.
#include "db/numbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "base/codepage.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "db/connections.h"
#include "tests/support/db_fixture.h"
#include "tests/support/processes.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::Backend;

// Each instance builds the store schema on one backend and sends the error log and the general log
// into the temporary folder.
class NumberingTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db.CreateStoreSchema();
    Connect();
    gErrFile = dir / "T.ERR";
    gLogFile = dir / "T.LOG";
  }
  void TearDown() override {
    ResetSharedConnection();
    ResetDialect();
    ResetGlobals();
    ClearErr();
  }
  void Connect() {
    // Used by SetUp, by every child process and again by the parent after the children finish, so
    // the connection and the dialect are always set together.
    gADOCnn = db.Open();
    basADODB_SetDBType();
  }
  bool Pg() const { return GetParam() == Backend::Postgres; }
  void Exec(const std::string& sql) { gADOCnn->Execute(sql); }
  Recordset Query(const std::string& sql) { return gADOCnn->Execute(sql); }
  double NoNextOf(const std::string& code, const std::string& type = "") {
    // The type defaults to empty, matching counters made without a type; -1 means no counter row
    // exists, which no stored NoNext takes.
    Recordset rs = Query("SELECT NoNext FROM xxNO WHERE NoCode = '" + code + "' AND NoType = '" + type + "'");
    return rs.AtEnd() ? -1 : rs["NoNext"].ToNumber();
  }
  std::string ErrLog() const {
    // An empty string stands for a log never written.
    return std::filesystem::exists(gErrFile) ? FromAnsi(test::ReadAll(gErrFile)) : "";
  }
  // Action and message of the application log's rows, in order.
  std::vector<std::string> ApLog() {
    // Rows come back in RNo order, which is the order they were written.
    std::vector<std::string> rows;
    for (Recordset rs = Query("SELECT ActionID, LogMsg FROM xxAPLOG ORDER BY RNo"); !rs.AtEnd(); rs.MoveNext())
      rows.push_back(rs["ActionID"].ToText() + " " + rs["LogMsg"].ToText());
    return rows;
  }

  test::TempDir dir;
  // BACKROOM_SETTINGS points at a folder inside the temporary folder.
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  test::TestDatabase db{GetParam()};
  test::ScriptedUi ui;
};

TEST_P(NumberingTest, NewCounterStartsAtOneAndStoresTwo) {
  long n = 0;
  std::string text;
  // An empty counter gives 1, stores 2 as the next value, and the text form is the by-value, a
  // dash and three digits.
  ASSERT_TRUE(basADODB_getXXNo("SO", "20240315", n, text));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(text, "20240315-001");
  EXPECT_EQ(NoNextOf("SO"), 2);
  ASSERT_TRUE(basADODB_getXXNo("SO", "20240315", n, text));
  EXPECT_EQ(text, "20240315-002");
  ASSERT_TRUE(basADODB_getXXNo("SO", "20240316", n, text));
  // Each by-value keeps its own counter, so the next day starts again at 001.
  EXPECT_EQ(text, "20240316-001") << "a new by-value starts a new counter";

  ASSERT_TRUE(getNoMDB("PO", "S01", n, &text));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(text, "S01-001");
  // getNextNo takes the type first ("X"), then the code and the by-value; getNoMDB uses the empty
  // type.
  ASSERT_TRUE(getNextNo("X", "PR", "S01", n, &text));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(text, "S01-001");
  EXPECT_EQ(NoNextOf("PO"), 2);
  EXPECT_EQ(NoNextOf("PR", "X"), 2);

  Recordset rs = Query("SELECT FileDate, UpdDate FROM xxNO WHERE NoCode = 'PR'");
  // A draw that creates the counter stamps both FileDate and UpdDate.
  EXPECT_TRUE(rs["FileDate"].ReadsAsDate());
  EXPECT_TRUE(rs["UpdDate"].ReadsAsDate());
  EXPECT_TRUE(ErrLog().empty()) << ErrLog();
  EXPECT_TRUE(ApLog().empty());
}

TEST_P(NumberingTest, TextFormsAcrossTheFourDigitBoundary) {
  struct Case {
    long stored;
    const char* text;
  } cases[] = {{7, "A-007"}, {999, "A-999"}, {1000, "A1000"}, {9999, "A9999"}, {10000, "A10000"}, {123456, "A123456"}};
  // XX has the empty type used by basADODB_getXXNo and getNoMDB, NN has type T for getNextNo.
  Exec("INSERT INTO xxNO (NoCode, NoBy, NoType, NoNext) VALUES ('XX', 'A', '', 0)");
  Exec("INSERT INTO xxNO (NoCode, NoBy, NoType, NoNext) VALUES ('NN', 'A', 'T', 0)");
  for (const Case& c : cases) {
    // The update has no WHERE, so both counters are reset to the case's value before every draw.
    const std::string set = "UPDATE xxNO SET NoNext = " + std::to_string(c.stored);
    long n = 0;
    std::string text;
    Exec(set);
    ASSERT_TRUE(basADODB_getXXNo("XX", "A", n, text)) << c.stored;
    EXPECT_EQ(n, c.stored);
    EXPECT_EQ(text, c.text) << "basADODB_getXXNo";
    Exec(set);
    ASSERT_TRUE(getNoMDB("XX", "A", n, &text));
    EXPECT_EQ(text, c.text) << "getNoMDB";
    Exec(set);
    ASSERT_TRUE(getNextNo("T", "NN", "A", n, &text));
    EXPECT_EQ(text, c.text) << "getNextNo";
    // Each draw returns the stored value and stores one more, so 999 leaves 1000 behind.
    EXPECT_EQ(NoNextOf("NN", "T"), c.stored + 1);
  }
  EXPECT_EQ(DocumentNoText("A", 1), "A-001");
}

TEST_P(NumberingTest, GetNextNoKeepsACounterPerTypeAndAdvancesWithoutTheTextForm) {
  long n = 0;
  std::string text;
  // Type A draws 1 then 2, type B starts again at 1, and the next A draw gives 3, so A stores 4
  // and B stores 2.
  ASSERT_TRUE(getNextNo("A", "OR", "S01", n, &text));
  ASSERT_TRUE(getNextNo("A", "OR", "S01", n, &text));
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(getNextNo("B", "OR", "S01", n, &text));
  EXPECT_EQ(n, 1) << "another type is another counter";
  EXPECT_EQ(text, "S01-001");

  text = "untouched";
  // Without a text argument the counter still advances.
  ASSERT_TRUE(getNextNo("A", "OR", "S01", n));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(NoNextOf("OR", "A"), 4);
  EXPECT_EQ(NoNextOf("OR", "B"), 2);
  ASSERT_TRUE(getNoMDB("OR2", "S01", n));
  EXPECT_EQ(NoNextOf("OR2"), 2);
}

TEST_P(NumberingTest, ValuesAreQuotedAndTrimmedAlike) {
  long n = 0;
  std::string text;
  // The by-value is trimmed before lookup and storage and apostrophes reach SQL quoted, so the
  // padded and the bare by-value find one counter and the second draw gives 2.
  ASSERT_TRUE(getNextNo("t'y", "O'N", "  門市'1  ", n, &text));
  EXPECT_EQ(text, "門市'1-001") << "the text form carries the stored by-value";
  ASSERT_TRUE(getNextNo("t'y", "O'N", "門市'1", n, &text));
  EXPECT_EQ(n, 2) << "the same counter, found by the trimmed by-value";
  ASSERT_TRUE(basADODB_getXXNo("O'X", " 門市'1 ", n, text));
  EXPECT_EQ(text, "門市'1-001");
  ASSERT_TRUE(basADODB_getXXNo("O'X", "門市'1", n, text));
  EXPECT_EQ(text, "門市'1-002");
  // Exactly two counters exist: code O'N with type t'y, and code O'X with the empty type.
  Recordset rs = Query("SELECT count(*) AS n FROM xxNO");
  EXPECT_EQ(rs["n"].ToNumber(), 2);
}

TEST_P(NumberingTest, FailedDrawsReturnFalseLogAndKeepTheConnectionUsable) {
  // A row without NoNext cannot give a number: the draw fails and its transaction is undone.
  Exec("INSERT INTO xxNO (NoCode, NoBy, NoType, NoNext, UpdDate) VALUES ('BAD', 'A', '', NULL, NULL)");
  long n = -5;
  std::string text;
  EXPECT_FALSE(getNoMDB("BAD", "A", n, &text));
  EXPECT_NE(ErrLog().find("(getNoMDB)"), std::string::npos) << ErrLog();
  // getNoMDB reports only to the error log; getNextNo also shows a box.
  EXPECT_TRUE(ui.boxes.empty()) << "getNoMDB only logs";
  EXPECT_TRUE(Query("SELECT UpdDate FROM xxNO WHERE NoCode = 'BAD'")["UpdDate"].IsNull()) << "rolled back";

  EXPECT_FALSE(getNextNo("", "BAD", "A", n, &text));
  EXPECT_NE(ErrLog().find("(getNextNo)"), std::string::npos);
  EXPECT_EQ(ui.boxes.size(), 1u) << "getNextNo shows its error";

  // With a value in place the same draw gives 5, which is only possible if the failed draws left
  // no transaction open.
  Exec("UPDATE xxNO SET NoNext = 5 WHERE NoCode = 'BAD'");
  ASSERT_TRUE(getNoMDB("BAD", "A", n, &text)) << "no transaction was left open";
  EXPECT_EQ(n, 5);

  // The application log names the mechanism and the counter.
  Exec("DROP TABLE xxNO");
  EXPECT_FALSE(basADODB_getXXNo("SO", "X", n, text));
  // On PostgreSQL the draw runs through the getnonext function, so the failure is logged under
  // basADODB_getXXNo and no row reaches xxAPLOG. On SQLite xxAPLOG gets a row naming getNoMDB and
  // the counter, and Err() still holds the draw's error about xxNO.
  if (Pg()) {
    EXPECT_NE(ErrLog().find("(basADODB_getXXNo)"), std::string::npos);
    EXPECT_TRUE(ApLog().empty());
  } else {
    EXPECT_EQ(ApLog(), std::vector<std::string>{"getNoMDB 編號程序錯誤-NoCode:SO/NoBy:X"});
    EXPECT_NE(Err().description.find("xxNO"), std::string::npos) << "the draw's error stays the current one";
  }
}

TEST_P(NumberingTest, ProcedureTypesGoThroughGetNoNext) {
  // SQL Server's clock: the mechanism is the stored procedure, which these connections cannot call.
  gDBNow = "getDate()";
  long n = 0;
  std::string text;
  // The draw fails in getNoNext and is logged under that name.
  EXPECT_FALSE(basADODB_getXXNo("SO", "X", n, text));
  EXPECT_NE(ErrLog().find("(getNoNext)"), std::string::npos);
  EXPECT_EQ(NoNextOf("SO"), -1) << "no xxNO draw behind the procedure's back";
  // The application log is stamped with gDBNow, which only SQLite's getDate() answers here.
  if (!Pg()) {
    EXPECT_EQ(ApLog(), std::vector<std::string>{"getNoNext SQL編號程序錯誤-NoCode:SO/NoBy:X"});
  }

  // Access's date quote: xxNO through getNoMDB, whose #dates# these databases refuse.
  Exec("DELETE FROM xxAPLOG");
  // These three settings are Access's; the statements getNoMDB builds with them fail here and are
  // logged under getNoMDB.
  gDBNow = "now()";
  gDBDateQuote = "#";
  gDBType = "ACCESS";
  EXPECT_FALSE(basADODB_getXXNo("SO", "X", n, text));
  EXPECT_EQ(ApLog(), std::vector<std::string>{"getNoMDB 編號程序錯誤-NoCode:SO/NoBy:X"});
}

TEST_P(NumberingTest, PostgresFunctionWithoutARowIsAFailure) {
  if (!Pg()) GTEST_SKIP() << "the getnonext function is PostgreSQL's";
  // The replacement returns no row at all; a draw that gets no row fails and logs under
  // getNo_PGSQL.
  Exec("DROP FUNCTION getnonext(varchar, varchar)");
  Exec("CREATE FUNCTION getnonext(pnocode varchar, pnoby varchar) RETURNS TABLE (pnonext integer, pnonextstr varchar) "
       "LANGUAGE sql AS $$ SELECT 1, 'x'::varchar WHERE false $$");
  long n = 0;
  std::string text;
  EXPECT_FALSE(basADODB_getXXNo("SO", "X", n, text));
  EXPECT_EQ(ApLog(), std::vector<std::string>{"getNo_PGSQL 編號程序錯誤-NoCode:SO/NoBy:X"});

  // An empty number reads as 0; the text passes through as the function gives it.
  Exec("DROP FUNCTION getnonext(varchar, varchar)");
  // Output parameters give one row with a NULL number and a fixed text: the NULL reads as 0 and
  // the text is returned unchanged.
  Exec("CREATE FUNCTION getnonext(pnocode varchar, pnoby varchar, OUT pnonext integer, OUT pnonextstr varchar) "
       "LANGUAGE sql AS $$ SELECT NULL::integer, 'N#7'::varchar $$");
  ASSERT_TRUE(basADODB_getXXNo("SO", "X", n, text));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text, "N#7");
}

// Real processes, each on its own connection, drawing from one counter at once.
TEST_P(NumberingTest, FourProcessesDrawTwoThousandDistinctNumbers) {
  // Four children draw 500 numbers each; after sorting, the 2000 draws must be exactly 1 through
  // 2000, so a duplicate or a gap fails the comparison.
  constexpr int kChildren = 4, kDraws = 500;
  struct Mechanism {
    const char* name;
    std::function<bool(long&)> draw;
  } mechanisms[] = {
      {"basADODB_getXXNo", [](long& n) { std::string t; return basADODB_getXXNo("SO", "20240315", n, t); }},
      // The counter exists: two workstations creating one at the same moment may collide on its key.
      {"getNextNo", [](long& n) { return getNextNo("T", "PR", "S01", n); }},
  };
  // The SO counter does not exist yet and is created by the children's first draws.
  Exec("INSERT INTO xxNO (NoCode, NoBy, NoType, NoNext) VALUES ('PR', 'S01', 'T', 1)");
  for (const Mechanism& m : mechanisms) {
    ResetSharedConnection();  // no child may touch the parent's connection
    // RunInChildren returns how many children failed; a child fails by throwing, as it does on the
    // first draw that gives false.
    const int failed = test::RunInChildren(kChildren, [&](int index) {
      Connect();
      // Each child writes to its own file, so the parent can read every draw back after the
      // children end.
      std::ofstream out(dir / ("drawn-" + std::to_string(index)));
      for (int i = 0; i < kDraws; ++i) {
        long n = 0;
        if (!m.draw(n)) throw std::runtime_error("draw failed");
        out << n << '\n';
      }
    });
    EXPECT_EQ(failed, 0) << m.name << ": " << ErrLog();
    std::vector<long> drawn;
    for (int i = 0; i < kChildren; ++i) {
      std::ifstream in(dir / ("drawn-" + std::to_string(i)));
      for (long n; in >> n;) drawn.push_back(n);
    }
    std::sort(drawn.begin(), drawn.end());
    std::vector<long> expected(kChildren * kDraws);
    std::iota(expected.begin(), expected.end(), 1L);
    EXPECT_EQ(drawn, expected) << m.name;
    // The parent reconnects for the next mechanism and for the final checks on the counters.
    Connect();
  }
  // 2000 draws from a counter that started at 1 leave 2001 as the next value.
  EXPECT_EQ(NoNextOf("SO"), kChildren * kDraws + 1);
  EXPECT_EQ(NoNextOf("PR", "T"), kChildren * kDraws + 1);
}

INSTANTIATE_TEST_SUITE_P(Db, NumberingTest, ::testing::ValuesIn(test::NativeBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

// getNoNext over ODBC. No SQL Server here: psqlODBC calls a PostgreSQL function of the procedure's
// shape instead (the return value, then @pNoStr and @pNoNext as its outputs).
TEST(GetNoNextOdbc, ReadsTheOutputsOfTheProcedure) {
  // A plain test with no fixture: it opens its own connection and must reset it itself at the end.
  test::TestDatabase db(Backend::OdbcPostgres);
  db.CreateStoreSchema();
  gADOCnn = db.Open();
  gADOCnn->Execute("DROP FUNCTION getnonext(varchar, varchar)");
  // The output parameters mirror the procedure: a return value, then the text and the number.
  gADOCnn->Execute(
      "CREATE FUNCTION getnonext(pnocode varchar, pnoby varchar, OUT ret integer, OUT pnostr varchar, "
      "OUT pnonext integer) LANGUAGE sql AS $$ SELECT 0, pnoby || '-' || pnocode, 42 $$");
  std::string text;
  long n = 0;
  // getNoNext fills the text from pnostr ("A-SO") and the number from pnonext (42).
  ASSERT_TRUE(getNoNext("SO", "A", text, &n)) << Err().description;
  EXPECT_EQ(text, "A-SO");
  EXPECT_EQ(n, 42);
  text.clear();
  // Without the number argument the text is still filled.
  ASSERT_TRUE(getNoNext("PO", "B", text));
  EXPECT_EQ(text, "B-PO");
  ResetSharedConnection();
}

}  // namespace
}  // namespace backroom
