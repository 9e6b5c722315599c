// `backroom table export|load`, run as the built program against an SQLite store database.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/codepage.h"
#include "db/connection.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

class TableCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " is missing: build the backroom target";
    Connection cnn;
    cnn.Open(connect);
    cnn.Execute("CREATE TABLE Item (RNo integer, Code varchar(10) PRIMARY KEY, Dscp varchar(20), Qty integer)");
    cnn.Execute("CREATE TABLE ItemCopy (Code varchar(10) PRIMARY KEY, Dscp varchar(20), Qty integer)");
    cnn.Execute("INSERT INTO Item VALUES (1, 'A01', '紅豆麵包', 3), (2, 'B02', 'O''Brien', NULL)");
  }
  Outcome Backroom(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--connect", connect};
    all.insert(all.end(), args.begin(), args.end());
    Outcome r;
    r.status = test::RunProgram(program, all, &r.out, &r.err);
    return r;
  }
  long Count(const std::string& table) {
    Connection cnn;
    cnn.Open(connect);
    return static_cast<long>(cnn.Execute("SELECT count(*) AS n FROM " + table)["n"].ToNumber());
  }

  const std::string program = BACKROOM_EXE_DIR "/backroom";
  test::TempDir dir;
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
  const std::string connect = "Provider=SQLite;Data Source=" + (dir / "store.db");
};

TEST_F(TableCliTest, ExportThenLoadAndExitStatuses) {
  const std::string file = dir / "Item.TXT";
  Outcome r = Backroom({"table", "export", "SELECT * FROM Item ORDER BY Code", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(test::ReadAll(file), ToAnsi("Code,Dscp,Qty\r\n'A01','紅豆麵包',3\r\n'B02','O''Brien',0\r\n"));

  // No rows: status 1 and the existing file stays as it was.
  r = Backroom({"table", "export", "SELECT * FROM Item WHERE Qty > 99", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FromAnsi(test::ReadAll(file)).substr(0, 14), "Code,Dscp,Qty\r");
  r = Backroom({"table", "export", "SELECT * FROM NoSuchTable", dir / "x.TXT"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.TXT"));

  r = Backroom({"table", "load", file, "ItemCopy"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 lines, 0 errors\n");
  EXPECT_EQ(Count("ItemCopy"), 2);

  // Loading the same file again: every line fails on the key, nothing else changes.
  r = Backroom({"table", "load", file, "ItemCopy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2 lines, 2 errors\n");
  EXPECT_NE(r.err.find("run log"), std::string::npos) << r.err;
  EXPECT_EQ(Count("ItemCopy"), 2);
}

TEST_F(TableCliTest, LoadRefusesHostileLinesAndBadNames) {
  const std::string file = dir / "hostile.TXT";
  test::WriteAll(file, ToAnsi("Code,Dscp,Qty\r\n"
                              "'C03','好',1\r\n"
                              "'x','y',1); DROP TABLE Item; --\r\n"
                              "'z',(SELECT Dscp FROM Item),2\r\n"));
  Outcome r = Backroom({"table", "load", file, "ItemCopy"});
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
