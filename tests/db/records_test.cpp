// Generic record access on SQLite and PostgreSQL.
#include "db/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/codepage.h"
#include "base/global_settings.h"
#include "db/connections.h"
#include "tests/support/db_fixture.h"
#include "tests/support/scripted_ui.h"

namespace backroom {
namespace {

using test::Backend;

// Each test gets a fresh database of one backend holding five People rows chosen for key matching:
// 'O''Brien' is stored as O'Brien, 'O' and 'Brien' are its fragments, ' Bo' has a leading blank,
// and RNo 41 is the largest record number.
class RecordsTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The error file is pointed into this test's temporary folder first, so anything logged while
  // setting up lands there; basADODB_SetDBType runs only after gADOCnn holds the open connection.
  void SetUp() override {
    gErrFile = dir / "run.ERR";
    gADOCnn = db.Open();
    basADODB_SetDBType();
    gADOCnn->Execute("CREATE TABLE People (RNo integer, Name varchar(30), Age integer)");
    gADOCnn->Execute(
        "INSERT INTO People (RNo, Name, Age) VALUES (1, 'Ann', 30), (2, 'O''Brien', 41), (3, 'O', 50), "
        "(4, ' Bo', 20), (41, 'Brien', 60)");
  }
  // Shared globals are reset so no connection or error file carries over into the next test.
  void TearDown() override {
    ResetSharedConnection();
    gErrFile.clear();
  }

  // The condition is pasted into the SQL as it stands, and "1 = 1" counts every row; reading
  // through gADOCnn means it also sees deletes made through another connection.
  long Count(const std::string& where = "1 = 1") {
    Recordset rs = gADOCnn->Execute("SELECT COUNT(*) AS N FROM People WHERE " + where);
    return static_cast<long>(rs["N"].ToNumber());
  }
  // Gives an empty string when nothing was logged; the file is decoded from the ANSI code page so
  // the Chinese header can be searched.
  std::string ErrLog() const { return std::filesystem::exists(gErrFile) ? FromAnsi(test::ReadAll(gErrFile)) : ""; }

  test::TempDir dir;
  test::TestDatabase db{GetParam()};
  test::ScriptedUi ui;
};

TEST_P(RecordsTest, QueriesBuildTheirStatementAndTellWhetherARowCameBack) {
  Recordset rs;
  // getRst answers whether a row came back and leaves rs on the first one; with Age > 40 in RNo
  // order that is O'Brien.
  EXPECT_TRUE(getRst("SELECT Name FROM People WHERE Age > 40 ORDER BY RNo", rs));
  EXPECT_EQ(rs["Name"].ToText(), "O'Brien");
  EXPECT_FALSE(getRst("SELECT Name FROM People WHERE Age > 99", rs));
  EXPECT_TRUE(rs.AtEnd());

  EXPECT_TRUE(getRec("People", "Age = 50", rs));
  EXPECT_EQ(rs["Name"].ToText(), "O");
  EXPECT_TRUE(getRecByRNo("People", 41, rs));
  EXPECT_EQ(rs["Name"].ToText(), "Brien");
  EXPECT_FALSE(getRecByRNo("People", 5, rs));

  // QryByKey pastes the value untouched, so a text key must arrive already quoted, as on the next
  // pair of lines.
  EXPECT_TRUE(QryByKey("People", "Age", 30, rs)) << "a number is pasted as it is";
  EXPECT_EQ(rs["Name"].ToText(), "Ann");
  EXPECT_TRUE(QryByKey("People", "Name", "'O'", rs)) << "a text is pasted as the literal it is";
  EXPECT_EQ(rs["RNo"].ToNumber(), 3);

  // With the quote doubled the key matches O'Brien only, not 'O' or 'Brien', which is why a second
  // MoveNext reaches the end.
  EXPECT_TRUE(QryByKeyText("People", "Name", "O'Brien", rs)) << "the apostrophe is doubled";
  EXPECT_EQ(rs["RNo"].ToNumber(), 2);
  rs.MoveNext();
  EXPECT_TRUE(rs.AtEnd());
  EXPECT_TRUE(QryByKeyText("People", "Name", "  Ann  ", rs)) << "the quoting trims the blanks";
  EXPECT_EQ(rs["RNo"].ToNumber(), 1);
  EXPECT_FALSE(QryByKeyText("People", "Name", "Bo")) << "the stored blank is part of the key";
  EXPECT_TRUE(QryByKeyText("People", "Name", "Brien"));

  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ErrLog(), "");
}

// DelByPKey doubles quotes but keeps blanks, while DelByKey also trims them, as the "  Ann "
// delete shows.
TEST_P(RecordsTest, DelByPKeyDeletesTheNamedRowOnlyAndKeepsBlanks) {
  EXPECT_TRUE(DelByPKey("People", "Name", "O'Brien"));
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Count("RNo = 2"), 0) << "O'Brien went, O and Brien stayed";

  EXPECT_TRUE(DelByPKey("People", "Name", "Bo")) << "no row is still a success";
  EXPECT_EQ(Count(), 4);
  auto other = db.Open();
  EXPECT_TRUE(DelByPKey("People", "Name", " Bo", other)) << "the given connection, blanks kept";
  EXPECT_EQ(Count(), 3);

  EXPECT_TRUE(DelByKey("People", "Name", "  Ann "));
  EXPECT_EQ(Count("RNo = 1"), 0);
  EXPECT_TRUE(DelByKey("People", "Name", "Nobody"));
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(RecordsTest, DelByRNoIsTrueOnlyForExactlyOneRow) {
  // A record number of zero or below is refused before any SQL runs, so even a missing table shows
  // no box.
  for (long long rno : {0LL, -1LL}) {
    EXPECT_FALSE(DelByRNo("People", rno));
    EXPECT_FALSE(DelByRNo("NoSuchTable", rno)) << "nothing is run, so no error either";
  }
  EXPECT_EQ(Count(), 5);
  EXPECT_TRUE(ui.boxes.empty());

  EXPECT_TRUE(DelByRNo("People", 3));
  EXPECT_FALSE(DelByRNo("People", 3)) << "gone already";
  // With the duplicate rows the count goes 5, then 4 after RNo 3, 6 after the insert and back to
  // 4, so both rows were deleted even though the call answers false.
  gADOCnn->Execute("INSERT INTO People (RNo, Name) VALUES (7, 'x'), (7, 'y')");
  EXPECT_FALSE(DelByRNo("People", 7)) << "two rows went";
  EXPECT_EQ(Count(), 4);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(RecordsTest, DelTableWithAndWithoutCondition) {
  // Age >= 50 removes O (50) and Brien (60), leaving 3 of 5 rows.
  EXPECT_TRUE(DelTable("People", "Age >= 50"));
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(DelTable("People", "Age > 99"));
  EXPECT_EQ(Count(), 3);
  auto other = db.Open();
  EXPECT_TRUE(DelTable("People", "", other));
  EXPECT_EQ(Count(), 0);
}

TEST_P(RecordsTest, CountsAndNextRecordNumber) {
  // Ann (30), O'Brien (41) and Bo (20) are under 45, giving 3.
  EXPECT_EQ(basADODB_GetRecCount("SELECT * FROM People WHERE Age < 45"), 3);
  EXPECT_EQ(basADODB_GetRecCount("SELECT * FROM People WHERE Age > 99"), 0);

  // The largest RNo is 41, so the next is 42.
  EXPECT_EQ(basADODB_GetNextRNo("People"), 42);
  gADOCnn->Execute("DELETE FROM People");
  EXPECT_EQ(basADODB_GetNextRNo("People"), 0) << "the maximum of no rows is null";
  EXPECT_EQ(basADODB_GetNextRNo("NoSuchTable"), 0);
  EXPECT_TRUE(ui.boxes.empty()) << "GetNextRNo reports nothing";
  EXPECT_EQ(ErrLog(), "");

  EXPECT_EQ(basADODB_FieldDscp(Value(12.5)), "12.5");
  EXPECT_EQ(basADODB_FieldDscp(Value("台北")), "台北");
  EXPECT_TRUE(ui.boxes.empty());
  // A null value yields an empty string and one message box headed with the procedure name.
  EXPECT_EQ(basADODB_FieldDscp(Value()), "");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("處理程序: (basADODB_FieldDscp)"), std::string::npos) << ui.boxes[0].text;
}

// Each operation is made to fail through a missing table or column; the QryByKey case fails
// because the unquoted Ann is pasted as a bare name. basADODB_GetRecCount gives a count, so a
// nonzero result stands in for success.
TEST_P(RecordsTest, ErrorsAreLoggedAndShownUnderTheOperationName) {
  const std::vector<std::pair<std::string, std::function<bool()>>> cases = {
      {"getRst", [] { Recordset rs; return getRst("SELECT * FROM NoSuchTable", rs); }},
      {"getRec", [] { Recordset rs; return getRec("People", "NoColumn = 1", rs); }},
      {"getRecByRNo", [] { Recordset rs; return getRecByRNo("NoSuchTable", 1, rs); }},
      {"QryByKey", [] { Recordset rs; return QryByKey("People", "Name", "Ann", rs); }},
      {"QryByKeyText", [] { return QryByKeyText("NoSuchTable", "Name", "Ann"); }},
      {"DelByKey", [] { return DelByKey("NoSuchTable", "Name", "Ann"); }},
      {"DelByPKey", [] { return DelByPKey("People", "NoColumn", "Ann"); }},
      {"DelByRNo", [] { return DelByRNo("NoSuchTable", 1); }},
      {"DelTable", [] { return DelTable("People", "NoColumn = 1"); }},
      {"basADODB_GetRecCount", [] { return basADODB_GetRecCount("SELECT * FROM NoSuchTable") != 0; }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    // Boxes and log are cleared per case so each check sees only that case's report.
    ui.boxes.clear();
    std::filesystem::remove(gErrFile);
    EXPECT_FALSE(call());
    ASSERT_EQ(ui.boxes.size(), 1u);
    const std::string head = "處理程序: (" + name + ")\r\n";
    EXPECT_TRUE(ui.boxes[0].text.starts_with(head)) << ui.boxes[0].text;
    EXPECT_NE(ErrLog().find(head), std::string::npos);
  }
  EXPECT_EQ(Count(), 5) << "no failing statement changed anything";

  // A recordset from before the failure is left to the caller.
  Recordset rs;
  ASSERT_TRUE(getRecByRNo("People", 1, rs));
  // A failed getRst leaves the recordset as it was, still on Ann's row.
  EXPECT_FALSE(getRst("SELECT * FROM NoSuchTable", rs));
  EXPECT_EQ(rs["Name"].ToText(), "Ann");

  // Without an open shared connection the operations fail the same way.
  ResetSharedConnection();
  ui.boxes.clear();
  // With no shared connection the failure carries the procedure header followed by the runtime
  // error line.
  EXPECT_FALSE(DelTable("People", ""));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("處理程序: (DelTable)\r\n執行錯誤, 代碼:  91")) << ui.boxes[0].text;
  EXPECT_TRUE(DelTable("People", "", db.Open())) << "a given connection needs no shared one";
}

// One instance per native backend, named by its label.
INSTANTIATE_TEST_SUITE_P(Backends, RecordsTest, ::testing::ValuesIn(test::NativeBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

}  // namespace
}  // namespace backroom
