// System parameters, codes, the application log and the message database on real databases.
#include "db/params.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/codepage.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/settings_store.h"
#include "db/connections.h"
#include "db/messages.h"
#include "tests/support/db_fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::Backend;

// The error-log entries written so far name these operations, in order.
std::vector<std::string> LoggedNames() {
  // Empty when nothing was logged. Each occurrence of the tag gives the text up to the next
  // closing parenthesis, so an entry tagged (getParamValue) yields getParamValue; searching again
  // from at + 1 finds every entry once.
  std::vector<std::string> names;
  if (!std::filesystem::exists(gErrFile)) return names;
  const std::string text = FromAnsi(test::ReadAll(gErrFile));
  const std::string tag = "處理程序: (";
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    const size_t start = at + tag.size();
    names.push_back(text.substr(start, text.find(')', start) - start));
  }
  return names;
}

class ParamsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db.CreateStoreSchema();
    gADOCnn = db.Open();
    basADODB_SetDBType();
    gErrFile = dir / "T.ERR";
    gLogFile = dir / "T.LOG";
    // User and workstation are the values the application log rows must carry.
    gUserID = "U01";
    gLoginWS = "WS-7";
  }
  void TearDown() override {
    ResetSharedConnection();
    ResetDialect();
    ResetGlobals();
    ClearErr();
  }
  bool Pg() const { return GetParam() == Backend::Postgres; }
  void Exec(const std::string& sql) { gADOCnn->Execute(sql); }
  Recordset Query(const std::string& sql) { return gADOCnn->Execute(sql); }
  // Counts rows of any table by name, pasted into the statement as given.
  long Count(const std::string& table) { return static_cast<long>(Query("SELECT count(*) AS n FROM " + table)["n"].ToNumber()); }

  test::TempDir dir;
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  test::TestDatabase db{GetParam()};
  test::ScriptedUi ui;
};

TEST_P(ParamsTest, ReadersTellMissingNullEmptyAndSetApart) {
  Exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/03/15')");
  Exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('NULLV', NULL)");
  Exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('EMPTY', '')");

  EXPECT_EQ(ParamValue("OPDATE"), "2024/03/15");
  EXPECT_EQ(ParamValue(" OPDATE  "), "2024/03/15") << "the ID is trimmed by the quoting";
  // NULL and a missing row both read as an empty string here.
  EXPECT_EQ(ParamValue("NULLV"), "");
  EXPECT_EQ(ParamValue("MISSING"), "");

  struct Case {
    const char* id;
    bool result;
    const char* out;
  } cases[] = {
      {"OPDATE", true, "2024/03/15"},
      {"NULLV", false, ""},
      {"EMPTY", false, ""},
      {"MISSING", false, "untouched"},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(getParamValue(c.id, out), c.result) << c.id;
    EXPECT_EQ(out, c.out) << c.id;
  }
  // No reader shows a box or logs for these rows.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(LoggedNames().empty());
}

TEST_P(ParamsTest, LowerCaseIdFindsUpperCaseRow) {
  Exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('STOREID', 'S001')");
  std::string out;
  // getParamValue finds the upper-case row from a lower-case ID on every backend.
  EXPECT_TRUE(getParamValue("storeid", out));
  EXPECT_EQ(out, "S001");
  // ParamValue leaves the comparison to the database: exact on PostgreSQL, without case in our SQLite schema.
  EXPECT_EQ(ParamValue("storeid"), Pg() ? "" : "S001");
}

TEST_P(ParamsTest, SetInsertsStampedRowThenUpdatesValueAndUpdDateOnly) {
  // ID and value are trimmed; the insert names ParamID, ParamValue and FileDate only.
  ASSERT_TRUE(SetParamValue("  NEWID ", "  it's 營業日 "));
  {
    Recordset rs = Query("SELECT * FROM xxPARAM");
    ASSERT_FALSE(rs.AtEnd());
    EXPECT_EQ(rs["ParamID"].ToText(), "NEWID");
    EXPECT_EQ(rs["ParamValue"].ToText(), "it's 營業日") << "apostrophe kept, blanks trimmed";
    EXPECT_TRUE(rs["FileDate"].ReadsAsDate());
    EXPECT_TRUE(rs["UpdDate"].IsNull()) << "the insert names ParamID, ParamValue and FileDate only";
    EXPECT_EQ(rs["ParamName"].ToText(), "") << "other columns take their defaults";
  }

  // Known values in FileDate, ParamName and Remark show what the update leaves alone.
  Exec("UPDATE xxPARAM SET FileDate = '2001-02-03 04:05:06', ParamName = 'name', Remark = 'keep'");
  ASSERT_TRUE(SetParamValue("NEWID", "O'Neil"));
  EXPECT_EQ(Count("xxPARAM"), 1) << "an existing ID is updated, never duplicated";
  Recordset rs = Query("SELECT * FROM xxPARAM");
  EXPECT_EQ(rs["ParamValue"].ToText(), "O'Neil");
  ASSERT_TRUE(rs["UpdDate"].AsDate());
  // The update renews UpdDate from the server clock, so its year is later than the 2001 written
  // above.
  EXPECT_GT(rs["UpdDate"].AsDate()->Year(), 2001);
  EXPECT_EQ(rs["FileDate"].AsDate(), DateTime::Make(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(rs["ParamName"].ToText(), "name");
  EXPECT_EQ(rs["Remark"].ToText(), "keep");

  std::string out;
  EXPECT_TRUE(getParamValue("NEWID", out));
  EXPECT_EQ(out, "O'Neil");
}

TEST_P(ParamsTest, CodeLookups) {
  Exec("INSERT INTO xxCODE (CodeType, Code, Dscp, Remark) VALUES ('PAY', '01', '現金', 'cash')");
  Exec("INSERT INTO xxCODE (CodeType, Code, Dscp, Remark) VALUES ('PAY', 'A1', 'O''Brien', NULL)");

  // Preset values show which out arguments a lookup writes.
  std::string dscp = "d", remark = "r";
  EXPECT_TRUE(getCodeDscp("PAY", "01", dscp));
  EXPECT_EQ(dscp, "現金");
  EXPECT_EQ(remark, "r") << "no remark asked for";
  EXPECT_TRUE(getCodeDscp("pay", "01", dscp, &remark)) << "the code type is matched without case";
  EXPECT_EQ(remark, "cash");
  EXPECT_TRUE(getCodeDscp("PAY", "A1", dscp, &remark));
  EXPECT_EQ(dscp, "O'Brien");
  EXPECT_EQ(remark, "") << "null remark";

  dscp = remark = "untouched";
  // A code not found leaves both the description and the remark as they were.
  EXPECT_FALSE(getCodeDscp("PAY", "99", dscp, &remark));
  EXPECT_EQ(dscp + remark, "untoucheduntouched");
  // The code itself is never upper-cased: PostgreSQL compares it exactly.
  EXPECT_EQ(getCodeDscp("PAY", "a1", dscp), !Pg());

  // getCodeRemark returns "" for a NULL remark and for a missing code alike.
  EXPECT_EQ(getCodeRemark("PAY", "01"), "cash");
  EXPECT_EQ(getCodeRemark("PAY", "A1"), "");
  EXPECT_EQ(getCodeRemark("PAY", "99"), "");
  EXPECT_EQ(getCodeRemark("pay", "01"), Pg() ? "" : "cash") << "no upper-casing of the type here";
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(ParamsTest, AppLogNamesRemarkOnlyWhenGivenAndServerStampsIt) {
  // A table without a FileDate default and with a telling Remark default shows which columns were named.
  Exec("DROP TABLE xxAPLOG");
  Exec("CREATE TABLE xxAPLOG (UserID varchar(20), LoginWS varchar(30), ProgID varchar(30), ActionID varchar(30), "
       "LogMsg varchar(255), Remark varchar(255) DEFAULT 'not named', FileDate timestamp)");
  // Without a remark the column keeps its default; a given remark is trimmed; an empty remark is
  // written as "".
  WriteAPLog("VA3", "帳單作廢", "Check 0012 voided");
  WriteAPLog("VA3", "帳單復原", "it's back", "  by O'Neil ");
  WriteAPLog("VA3", "x", "y", "");

  Recordset rs = Query("SELECT * FROM xxAPLOG ORDER BY ActionID");
  std::vector<std::vector<std::string>> rows;
  for (; !rs.AtEnd(); rs.MoveNext()) {
    rows.push_back({rs["UserID"].ToText(), rs["LoginWS"].ToText(), rs["ProgID"].ToText(), rs["ActionID"].ToText(),
                    rs["LogMsg"].ToText(), rs["Remark"].ToText()});
    EXPECT_TRUE(rs["FileDate"].ReadsAsDate()) << "FileDate comes from the server clock";
  }
  // Sorted here so the comparison does not depend on how the database orders the Chinese action
  // names.
  std::sort(rows.begin(), rows.end());
  const std::vector<std::vector<std::string>> expected = {
      {"U01", "WS-7", "VA3", "x", "y", ""},
      {"U01", "WS-7", "VA3", "帳單作廢", "Check 0012 voided", "not named"},
      {"U01", "WS-7", "VA3", "帳單復原", "it's back", "by O'Neil"},
  };
  EXPECT_EQ(rows, expected);
}

TEST_P(ParamsTest, IDMenuLogTakesWorkstationFromPosIdSetting) {
  // A second database of the same backend holds only the menu schema; the log goes there through
  // the connection passed in.
  test::TestDatabase menu(GetParam());
  menu.RunScript(std::string(BACKROOM_SOURCE_DIR) + (Pg() ? "/schema/menu.postgres.sql" : "/schema/menu.sqlite.sql"));
  ConnectionPtr menuCnn = menu.Open();

  WriteIDMenuLog("VA3", "DailyIDMenuBackup", "no POSID", menuCnn);
  // Once the POSID setting exists under VA3 and SYS, it replaces gLoginWS as the workstation.
  SaveSetting("VA3", "SYS", "POSID", "POS02");
  WriteIDMenuLog("VA3", "StoreMenu", "it's POS02", menuCnn);

  Recordset rs = menuCnn->Execute("SELECT * FROM xxAPLOG ORDER BY RNo");
  std::vector<std::string> rows;
  for (; !rs.AtEnd(); rs.MoveNext()) {
    // The menu table's column is Action, not ActionID.
    rows.push_back(rs["UserID"].ToText() + "|" + rs["LoginWS"].ToText() + "|" + rs["ProgID"].ToText() + "|" +
                   rs["Action"].ToText() + "|" + rs["Remark"].ToText());
    EXPECT_TRUE(rs["FileDate"].ReadsAsDate());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"U01|WS-7|VA3|DailyIDMenuBackup|no POSID",
                                            "U01|POS02|VA3|StoreMenu|it's POS02"}));
  EXPECT_EQ(Count("xxAPLOG"), 0) << "the store database is not written";
}

// Every operation traps its own errors: readers give their failure value, the ones that run while a
// user works show the entry, the unattended ones only log it.
TEST_P(ParamsTest, FailuresAreLoggedOrShownAndNeverRaised) {
  // Without the three tables every operation below fails.
  Exec("DROP TABLE xxPARAM");
  Exec("DROP TABLE xxCODE");
  Exec("DROP TABLE xxAPLOG");

  std::string out = "untouched", remark = "untouched";
  EXPECT_EQ(ParamValue("OPDATE"), "");
  EXPECT_FALSE(getParamValue("OPDATE", out));
  EXPECT_FALSE(SetParamValue("OPDATE", "2024/03/16"));
  EXPECT_FALSE(getCodeDscp("PAY", "01", out, &remark));
  EXPECT_EQ(getCodeRemark("PAY", "01"), "");
  WriteAPLog("VA3", "a", "b");
  // A null menu connection also fails and is logged.
  WriteIDMenuLog("VA3", "a", "b", nullptr);
  EXPECT_EQ(out + remark, "untoucheduntouched");

  // Names appear in call order, one entry per operation: seven in all.
  EXPECT_EQ(LoggedNames(), (std::vector<std::string>{"ParamValue", "getParamValue", "SetParamValue", "getCodeDscp",
                                                     "getCodeRemark", "WriteAPLog", "WriteIDMenuLog"}));
  // getParamValue, WriteAPLog and WriteIDMenuLog only log; the other four also show a box and beep
  // once each.
  ASSERT_EQ(ui.boxes.size(), 4u) << "shown: ParamValue, SetParamValue, getCodeDscp, getCodeRemark";
  // Box 0 is ParamValue's, so box 1 is SetParamValue's.
  EXPECT_NE(ui.boxes[1].text.find("(SetParamValue)"), std::string::npos) << ui.boxes[1].text;
  EXPECT_EQ(ui.beeps, 4);
}

TEST_P(ParamsTest, WithoutSharedConnectionReadersFail) {
  ResetSharedConnection();
  std::string out = "untouched";
  EXPECT_FALSE(getParamValue("OPDATE", out));
  EXPECT_EQ(out, "untouched");
  // The missing connection is logged under getParamValue and out stays as it was.
  EXPECT_EQ(LoggedNames(), std::vector<std::string>{"getParamValue"});
}

// One instance per native backend, as in the other suites.
INSTANTIATE_TEST_SUITE_P(Db, ParamsTest, ::testing::ValuesIn(test::NativeBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

// ---- The message database ----

class MessagesTest : public ::testing::Test {
 protected:
  // Not parameterized: every message database here is an SQLite file, named through the INI in the
  // temporary folder.
  void SetUp() override {
    gErrFile = dir / "T.ERR";
    gINIFile = dir / "IDPARAM.INI";
  }
  void TearDown() override {
    ResetMsgDB();
    ResetGlobals();
    ClearErr();
  }
  // IDMSG is looked up relative to the program folder: reach the temporary folder from there.
  std::string FromProgramFolder(const std::string& path) {
    // The INI holds this relative path, and InitMsgDB joins it to ProgramFolder, as the expected
    // box text at the end of the first message test shows.
    return std::filesystem::relative(path, ProgramFolder()).string();
  }
  // Replaces the whole INI with a PARAM section naming the message database.
  void NameMsgDB(const std::string& name) { test::WriteAll(gINIFile, "[PARAM]\r\nIDMSG=" + name + "\r\n"); }
  // A message database of our own with the given rows (a null text when text is nullopt).
  void MakeMsgDB(const std::string& path, const std::vector<std::pair<std::string, std::optional<std::string>>>& rows) {
    Connection cnn;
    cnn.Open("Provider=SQLite;Data Source=" + path);
    cnn.Execute("CREATE TABLE Msg (MsgID varchar(30) NOT NULL PRIMARY KEY, MsgText text)");
    for (const auto& [id, text] : rows)
      cnn.Execute("INSERT INTO Msg (MsgID, MsgText) VALUES (?, ?)", {Value(id), text ? Value(*text) : Value()});
  }

  test::TempDir dir;
  test::ScriptedUi ui;
};

TEST_F(MessagesTest, MissingFileIsToldOnceAndLookupsThenGiveEmpty) {
  // An INI without IDMSG makes InitMsgDB look for IDMSG.MDB in the program folder.
  test::WriteAll(gINIFile, "[PARAM]\r\nCustName=x\r\n");
  EXPECT_FALSE(InitMsgDB());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Error Open MSGDB:" + ProgramFolder() + "/IDMSG.MDB") << "IDMSG.MDB when unnamed";
  EXPECT_EQ(ui.boxes[0].style, vbInformation);
  EXPECT_EQ(ui.beeps, 0);
  EXPECT_TRUE(LoggedNames().empty()) << "the box is the only report";

  // After the failed open, lookups return "" and each logs under its own name without another box.
  EXPECT_EQ(IDMSG("ErrorRNo"), "");
  EXPECT_EQ(LocalMsg("ErrorRNo"), "");
  EXPECT_EQ(LoggedNames(), (std::vector<std::string>{"IDMSG", "LocalMsg"}));
  EXPECT_EQ(ui.boxes.size(), 1u) << "later lookups fail quietly";

  // A folder with the database's name: InitMsgDB must refuse it like a missing file.
  ASSERT_EQ(::mkdir((dir / "IDMSG.DB").c_str(), 0700), 0);
  NameMsgDB(FromProgramFolder(dir / "IDMSG.DB"));
  EXPECT_FALSE(InitMsgDB()) << "a folder of that name is no file";
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "Error Open MSGDB:" + ProgramFolder() + "/" + FromProgramFolder(dir / "IDMSG.DB"));
}

TEST_F(MessagesTest, FileThatIsNoDatabaseIsShown) {
  // A file that exists but is no database is logged under InitMsgDB and its entry is shown in one
  // box.
  test::WriteAll(dir / "IDMSG.MDB", "not a database");
  NameMsgDB(FromProgramFolder(dir / "IDMSG.MDB"));
  EXPECT_FALSE(InitMsgDB());
  EXPECT_EQ(LoggedNames(), std::vector<std::string>{"InitMsgDB"});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("(InitMsgDB)"), std::string::npos);
  EXPECT_EQ(IDMSG("X"), "");
}

TEST_F(MessagesTest, PlaceHoldersAreFilledInOrderOnlyWhileGiven) {
  MakeMsgDB(dir / "msg.db", {{"TWO", "%%1 和 %%2 與 %%1"},
                             {"THREE", "%%1-%%2-%%3-%%3"},
                             {"NULLTEXT", std::nullopt},
                             {"Quote", "it's %%1"}});
  NameMsgDB(FromProgramFolder(dir / "msg.db"));
  ASSERT_TRUE(InitMsgDB());
  // A successful open sets both the message connection and its command.
  ASSERT_TRUE(gMsgCnn && gMsgCmd);

  using O = std::optional<std::string>;
  struct Case {
    const char* id;
    O v1, v2, v3;
    const char* expected;
  } cases[] = {
      {"TWO", "甲", std::nullopt, std::nullopt, "甲 和 %%2 與 甲"},
      {"TWO", std::nullopt, "乙", std::nullopt, "%%1 和 %%2 與 %%1"},
      {"TWO", "甲", "乙", std::nullopt, "甲 和 乙 與 甲"},
      {"TWO", "%%2", "乙", std::nullopt, "乙 和 乙 與 乙"},
      {"TWO", "", "", std::nullopt, " 和  與 "},
      {"THREE", "a", "b", "c", "a-b-c-c"},
      {"THREE", "a", std::nullopt, "c", "a-%%2-%%3-%%3"},
      {"THREE", std::nullopt, std::nullopt, std::nullopt, "%%1-%%2-%%3-%%3"},
      {"NULLTEXT", "a", std::nullopt, std::nullopt, ""},
      {"Quote", "O'Neil", std::nullopt, std::nullopt, "it's O'Neil"},
      {"NOT_THERE", "a", std::nullopt, std::nullopt, "NOT_THERE"},
      {"it's missing", std::nullopt, std::nullopt, std::nullopt, "it's missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IDMSG(c.id, c.v1, c.v2, c.v3), c.expected) << c.id;
    EXPECT_EQ(LocalMsg(c.id, c.v1, c.v2, c.v3), c.expected) << c.id;
  }
  EXPECT_TRUE(LoggedNames().empty());

  // Opening again replaces the connection and the command; lookups go on working.
  ConnectionPtr first = gMsgCnn;
  ASSERT_TRUE(InitMsgDB());
  // A second open makes a new connection rather than keeping the first.
  EXPECT_NE(gMsgCnn, first);
  EXPECT_EQ(IDMSG("TWO", "x", "y"), "x 和 y 與 x");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MessagesTest, ShippedMessageDatabaseHoldsChineseTexts) {
  // The shipped database is written into the program folder by the backroom_schema target.
  const std::string shipped = BACKROOM_EXE_DIR "/IDMSG.DB";
  ASSERT_TRUE(std::filesystem::exists(shipped)) << "build the backroom_schema target";
  NameMsgDB(FromProgramFolder(shipped));
  ASSERT_TRUE(InitMsgDB());
  // The file is SQLite even though the Jet provider is asked for.
  EXPECT_EQ(gMsgCnn->BackendName(), "sqlite") << "an SQLite file given to the Jet provider";
  EXPECT_EQ(IDMSG("ErrorNoRunRight"), "您沒有執行本程式的權限!");
  EXPECT_EQ(LocalMsg("FileExist"), "檔案已存在, 請換一個檔名!");
}

}  // namespace
}  // namespace backroom
