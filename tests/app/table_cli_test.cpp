// `backroom table export|load`, run as the built program against an SQLite store database.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/codepage.h"
#include "db/connection.h"
#include "tests/support/cli.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::CliOutcome;

// Each test starts with a fresh store database in the base fixture's folder `dir`: an Item table
// with two rows, and an empty ItemCopy that has Item's key column Code but no RNo column.
class TableCliTest : public test::BackroomCliTest {
 protected:
  void SetUp() override {
    BackroomCliTest::SetUp();
    Connection cnn;
    cnn.Open(connect);
    // Code is the primary key in both tables, so loading the same rows a second time makes every
    // insert fail on the key.
    cnn.Execute("CREATE TABLE Item (RNo integer, Code varchar(10) PRIMARY KEY, Dscp varchar(20), Qty integer)");
    cnn.Execute("CREATE TABLE ItemCopy (Code varchar(10) PRIMARY KEY, Dscp varchar(20), Qty integer)");
    // Row B02 holds a doubled quote in 'O''Brien' and a NULL Qty, the two cases that the export's
    // quoting and null handling are checked against below.
    cnn.Execute("INSERT INTO Item VALUES (1, 'A01', '紅豆麵包', 3), (2, 'B02', 'O''Brien', NULL)");
  }
  // Every call runs the built program against the same database file that SetUp filled.
  CliOutcome Backroom(std::vector<std::string> args) { return BackroomOn(connect, std::move(args)); }
  // Opens a connection of its own for each count, so it reads what the separate program process
  // left in the file; the count is aliased as n so the row can be read by that name.
  long Count(const std::string& table) {
    Connection cnn;
    cnn.Open(connect);
    return static_cast<long>(cnn.Execute("SELECT count(*) AS n FROM " + table)["n"].ToNumber());
  }

  // Base-class members are built before this one, so `dir` already exists when the path is formed.
  const std::string connect = "Provider=SQLite;Data Source=" + (dir / "store.db");
};

TEST_F(TableCliTest, ExportThenLoadAndExitStatuses) {
  const std::string file = dir / "Item.TXT";
  // The export writes a header of column names and then one line per row, with text in single
  // quotes and CR LF line ends, in the code page produced by ToAnsi.
  CliOutcome r = Backroom({"table", "export", "SELECT * FROM Item ORDER BY Code", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // The NULL Qty of B02 is written as 0, the quote inside O'Brien is doubled, and RNo does not
  // appear in the file.
  EXPECT_EQ(test::ReadAll(file), ToAnsi("Code,Dscp,Qty\r\n'A01','紅豆麵包',3\r\n'B02','O''Brien',0\r\n"));

  // No rows: status 1 and the existing file stays as it was.
  r = Backroom({"table", "export", "SELECT * FROM Item WHERE Qty > 99", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FromAnsi(test::ReadAll(file)).substr(0, 14), "Code,Dscp,Qty\r");
  // A query that fails gives status 2 and an error text, and no output file is created.
  r = Backroom({"table", "export", "SELECT * FROM NoSuchTable", dir / "x.TXT"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.TXT"));

  r = Backroom({"table", "load", file, "ItemCopy"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The count covers data lines only and not the header: two rows, no errors.
  EXPECT_EQ(r.out, "2 lines, 0 errors\n");
  EXPECT_EQ(Count("ItemCopy"), 2);

  // Loading the same file again: every line fails on the key, nothing else changes.
  r = Backroom({"table", "load", file, "ItemCopy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2 lines, 2 errors\n");
  // The failed lines are not written to standard error; the error text points to a run log
  // instead.
  EXPECT_NE(r.err.find("run log"), std::string::npos) << r.err;
  EXPECT_EQ(Count("ItemCopy"), 2);
}

TEST_F(TableCliTest, LoadRefusesHostileLinesAndBadNames) {
  const std::string file = dir / "hostile.TXT";
  test::WriteAll(file, ToAnsi("Code,Dscp,Qty\r\n"
                              "'C03','好',1\r\n"
                              "'x','y',1); DROP TABLE Item; --\r\n"
                              "'z',(SELECT Dscp FROM Item),2\r\n"));
  CliOutcome r = Backroom({"table", "load", file, "ItemCopy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "3 lines, 2 errors\n");
  EXPECT_EQ(Count("ItemCopy"), 1);
  EXPECT_EQ(Count("Item"), 2);

  r = Backroom({"table", "load", file, "ItemCopy; DROP TABLE Item"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a plain name"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Count("Item"), 2);

  r = Backroom({"table", "load", dir / "missing.TXT", "ItemCopy"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err, "");
}

}  // namespace
}  // namespace backroom
