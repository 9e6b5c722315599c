// Users, rights and menus on a real store database and a real menu-system database of the same kind.
#include "db/rights.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/bytes.h"
#include "base/codepage.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/settings_store.h"
#include "db/connections.h"
#include "db/messages.h"
#include "tests/support/db_fixture.h"
#include "tests/support/message_db.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::Backend;

// A window that records which buttons it was asked to hide.
struct ButtonsForm : RightsForm {
  // Button names in the order SetRight asked to hide them.
  std::vector<std::string> hidden;
  void HideButton(const std::string& name) override { hidden.push_back(name); }
};

// A window with menu items; disabling the item named failOn fails.
struct MenuStub : MenuForm {
  std::vector<Item> items;
  std::string failOn;
  std::vector<std::string> disabled;
  std::vector<Item> MenuItems() const override { return items; }
  void DisableMenuItem(const std::string& name) override {
    // Throwing here checks that EnableMenu keeps going past an item it cannot disable.
    if (name == failOn) throw std::runtime_error("the item is gone");
    disabled.push_back(name);
  }
};

// Two databases of the same backend are used: the store one behind gADOCnn and the menu-system one
// behind menuCnn. Both hold ID_USER and ID_RIGHT, so the tests show which function reads which
// database.
class RightsTest : public ::testing::TestWithParam<Backend> {
 protected:
  // gAPID is set to QD to match AddRight's default, so a right stored under another application ID
  // is not found; the messages database is built in the temporary folder so refusals have texts.
  void SetUp() override {
    store.CreateStoreSchema();
    menu.RunScript(std::string(BACKROOM_SOURCE_DIR) + (Pg() ? "/schema/menu.postgres.sql" : "/schema/menu.sqlite.sql"));
    menuCnn = menu.Open();
    gADOCnn = store.Open();
    basADODB_SetDBType();
    gErrFile = dir / "T.ERR";
    ASSERT_TRUE(test::OpenBuiltMessages(dir.path()));
    gAPID = "QD";
  }
  // Login, message database, connection, dialect, globals, application ID and error state are all
  // reset so no test sees another's identity.
  void TearDown() override {
    ResetLogin();
    ResetMsgDB();
    ResetSharedConnection();
    ResetDialect();
    ResetGlobals();
    gAPID.clear();
    ClearErr();
  }
  bool Pg() const { return GetParam() == Backend::Postgres; }

  static void AddUser(Connection& cnn, const std::string& grp, const std::string& user, const std::string& pwd) {
    // Values are bound, so IDs with quotes such as O'Neil are stored exactly.
    cnn.Execute("INSERT INTO ID_USER (GrpID, UserID, UserName, UserPwd) VALUES (?, ?, 'name', ?)", {grp, user, pwd});
  }
  // flags: RFlag, AFlag, DFlag, UFlag, QFlag, PFlag.
  static void AddRight(Connection& cnn, const std::string& grp, const std::string& prog,
                       const std::vector<std::string>& flags, const std::string& apid = "QD") {
    // flags.at throws if fewer than six flags are given.
    cnn.Execute("INSERT INTO ID_RIGHT (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {grp, apid, prog, flags.at(0), flags.at(1), flags.at(2), flags.at(3), flags.at(4), flags.at(5)});
  }
  // Writes the settings the menu side leaves behind; IDMENUPWD is not written.
  void HandOver(const std::string& grp, const std::string& user) {
    SaveSetting("SYS", "ID", "IDMENUCNTSTR", menu.ConnectionString());
    SaveSetting("SYS", "ID", "GrpID", grp);
    SaveSetting("SYS", "ID", "UserID", user);
  }
  // Values come in the order IDMENUCNTSTR, IDMENUPWD, GrpID, UserID; "(none)" marks an absent key,
  // so an expected "" shows the key was emptied rather than removed.
  std::vector<std::string> HandOverSettings() {
    std::vector<std::string> values;
    for (const char* key : {"IDMENUCNTSTR", "IDMENUPWD", "GrpID", "UserID"})
      values.push_back(GetSetting("SYS", "ID", key, "(none)"));
    return values;
  }
  bool Logged(const std::string& procName) {
    return std::filesystem::exists(gErrFile) &&
           FromAnsi(test::ReadAll(gErrFile)).find("處理程序: (" + procName + ")") != std::string::npos;
  }

  test::TempDir dir;
  // The settings store is redirected into the temporary folder; BACKROOM_DEV is unset so the
  // development identity stays off unless a test turns it on.
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  test::ScopedEnv dev{"BACKROOM_DEV", std::nullopt};
  test::TestDatabase store{GetParam()};
  test::TestDatabase menu{GetParam()};
  ConnectionPtr menuCnn;
  test::ScriptedUi ui;
};

// The menu side hands the login over and starts the program; the program takes it over once.
TEST_P(RightsTest, HandOverIsTakenOnceAndHidesButtonsOfMissingRights) {
  AddUser(*menuCnn, "G1", "U01", "0A1B");
  // Flags in order R "", A "Y", D "N", U "y", Q "Y", P "".
  AddRight(*menuCnn, "G1", "VA3", {"", "Y", "N", "y", "Y", ""});
  gIDMenuCntStr = menu.ConnectionString();
  gGrpID = "G1";
  gUserID = "U01";
  // SetIDRun writes the hand-over settings from the globals and then starts the program true.
  ASSERT_TRUE(SetIDRun("true --from-menu"));
  const auto written = HandOverSettings();
  EXPECT_EQ(written[2], "G1");
  EXPECT_EQ(written[3], "U01");
  // On PostgreSQL the password is kept apart from the plain settings text, so IDMENUPWD must be
  // non-empty.
  if (Pg()) {
    const std::string password = test::TestPgServer().password;
    ASSERT_FALSE(password.empty());
    EXPECT_EQ(test::ReadAll(dir / "settings").find(password), std::string::npos)
        << "the menu database's password is not stored in the clear";
    EXPECT_NE(written[1], "");
  }

  // The login is cleared so everything checked below must come from the hand-over.
  ResetLogin();
  gUserID.clear();
  std::string message = "stale";
  ButtonsForm form;
  // The lower-case program ID still finds the VA3 row.
  ASSERT_TRUE(SetRight("va3", message, &form)) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(gGrpID, "G1");
  EXPECT_EQ(gUserID, "U01");
  EXPECT_EQ(gUserPwd, "0A1B");
  EXPECT_EQ(gIDMenuCntStr.empty(), false);
  // A, D, U and P give "Y" + "N" + "y" + "", which is "YNy".
  EXPECT_EQ(gRightA + gRightD + gRightU + gRightP, "YNy");
  // Lower-case "y" is no right here; an empty run flag is.
  EXPECT_EQ(form.hidden, (std::vector<std::string>{"cmdUpdate", "cmdDelete", "cmdPrint"}));
  // Taking the login over empties all four settings.
  EXPECT_EQ(HandOverSettings(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_TRUE(ui.boxes.empty());

  // The reconnecting string works for the later rights checks too.
  EXPECT_EQ(ChkRightADUQP("G1", "VA3", "a"), "Y");

  // A second program started without a new hand-over finds no login.
  EXPECT_FALSE(SetRight("VA3", message));
  // With the hand-over emptied the menu connection string is empty, and the failure is shown in a
  // box.
  EXPECT_EQ(ui.boxes.size(), 1u) << "an empty connection string cannot connect";
}

TEST_P(RightsTest, SetRightRefusesWithTheReasonInTheMessage) {
  AddUser(*menuCnn, "G1", "U01", "");
  AddUser(*menuCnn, "ADMIN", "BOSS", "");
  AddRight(*menuCnn, "G1", "RUNEMPTY", {"", "Y", "Y", "Y", "Y", "Y"});
  AddRight(*menuCnn, "G1", "RUNLOWER", {"n", "Y", "Y", "Y", "Y", "Y"});
  AddRight(*menuCnn, "G1", "NORUN", {"N", "Y", "Y", "Y", "Y", "Y"});
  AddRight(*menuCnn, "G1", "OTHERAP", {"Y", "Y", "Y", "Y", "Y", "Y"}, "XX");
  struct Case {
    const char* grp;
    const char* user;
    const char* prog;
    bool result;
    const char* message;
  } cases[] = {
      {"G1", "U01", "runempty", true, ""},
      {"G1", "U01", "RUNLOWER", true, ""},
      {"G1", "U01", "NORUN", false, "您沒有執行本程式的權限!"},
      {"G1", "U01", "MISSING", false, "未設定本程式的使用權限, 請洽系統管理人員!"},
      {"G1", "U01", "OTHERAP", false, "未設定本程式的使用權限, 請洽系統管理人員!"},
      {"ADMIN", "BOSS", "RUNEMPTY", false, "未設定本程式的使用權限, 請洽系統管理人員!"},
      {"G1", "NOBODY", "RUNEMPTY", false, "找不到使用者資料, 請由主選單重新登入!"},
      {"G1", "U01' OR UserID <> '", "RUNEMPTY", false, "找不到使用者資料, 請由主選單重新登入!"},
  };
  for (const Case& c : cases) {
    HandOver(c.grp, c.user);
    std::string message;
    ButtonsForm form;
    EXPECT_EQ(SetRight(c.prog, message, &form), c.result) << c.prog << " " << c.user;
    EXPECT_EQ(message, c.message) << c.prog << " " << c.user;
    // Every outcome empties the hand-over, so a refused start cannot be retried without the menu.
    EXPECT_EQ(HandOverSettings(), (std::vector<std::string>{"", "", "", ""})) << "cleared whatever the outcome";
    if (!c.result) {
      EXPECT_TRUE(form.hidden.empty());
    }
  }
  EXPECT_TRUE(ui.boxes.empty()) << "refusals are returned, not shown";
}

TEST_P(RightsTest, UnreachableMenuDatabaseIsShownWithItsPasswordMasked) {
  // The store setting points at a port where nothing answers, so the connection fails.
  SaveSetting("SYS", "ID", "IDMENUCNTSTR",
              "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=menu;User ID=u;Password=s3cret");
  SaveSetting("SYS", "ID", "UserID", "U01");
  std::string message;
  EXPECT_FALSE(SetRight("VA3", message));
  EXPECT_EQ(message, "");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].style, vbCritical);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("無法連線到主選單系統資料庫!\r\nProvider=PostgreSQL;")) << ui.boxes[0].text;
  // The box shows the connection string with the password left out, and the log, if written, omits
  // it too.
  EXPECT_EQ(ui.boxes[0].text.find("s3cret"), std::string::npos) << ui.boxes[0].text;
  if (std::filesystem::exists(gErrFile)) {
    EXPECT_EQ(test::ReadAll(gErrFile).find("s3cret"), std::string::npos);
  }
  EXPECT_EQ(HandOverSettings(), (std::vector<std::string>{"", "", "", ""}));
}

TEST_P(RightsTest, DevelopmentSetUpLogsInAsIdkitWithoutTouchingAnything) {
  // With BACKROOM_DEV set, SetRight skips the hand-over and the menu database and fills a fixed
  // identity with every right.
  test::ScopedEnv devOn{"BACKROOM_DEV", "1"};
  HandOver("G1", "U01");
  std::string message = "stale";
  ButtonsForm form;
  ASSERT_TRUE(SetRight("VA3", message, &form));
  EXPECT_EQ(message, "");
  EXPECT_EQ(gGrpID + "/" + gUserID, "IDKIT/IDKIT");
  EXPECT_EQ(gRightA + gRightD + gRightU + gRightP, "YYYY");
  EXPECT_EQ(gIDMenuCntStr, "PROVIDER=SQLOLEDB;DATA SOURCE=(local);INITIAL CATALOG=ZO35ZUZU;USER ID=SA;Password=;");
  EXPECT_TRUE(form.hidden.empty());
  EXPECT_EQ(HandOverSettings()[3], "U01") << "the hand-over is left as it was";

  EXPECT_TRUE(ChkRight("ANY", "NOSUCH")) << "IDKIT group and user run everything";
  EXPECT_EQ(ChkRightADUQP("ANY", "NOSUCH", "d"), "Y");
}

TEST_P(RightsTest, ChkRightReadsTheStoreDatabase) {
  // These rows are in the store database; only MENUONLY is in the menu one, and ChkRight does not
  // find it there.
  AddRight(*gADOCnn, "G1", "UPPER", {"Y", "", "", "", "", ""});
  AddRight(*gADOCnn, "G1", "LOWER", {"y", "", "", "", "", ""});
  AddRight(*gADOCnn, "G1", "EMPTY", {"", "", "", "", "", ""});
  AddRight(*gADOCnn, "G1", "NO", {"N", "", "", "", "", ""});
  AddRight(*menuCnn, "G1", "MENUONLY", {"Y", "", "", "", "", ""});
  struct Case {
    const char* grp;
    const char* prog;
    bool result;
  } cases[] = {
      {"G1", "UPPER", true}, {"G1", "LOWER", true},     {"G1", "EMPTY", false},      {"G1", "NO", false},
      {"G1", "NONE", false}, {"G1", "MENUONLY", false}, {"ADMIN", "UPPER", false},   {"G1", "x' OR '1'='1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ChkRight(c.grp, c.prog), c.result) << c.grp << " " << c.prog;

  // Only both group and user set to IDKIT skip the lookup.
  gGrpID = "IDKIT";
  EXPECT_FALSE(ChkRight("G1", "NONE")) << "the IDKIT group alone is not the development identity";
  gUserID = "IDKIT";
  EXPECT_TRUE(ChkRight("G1", "NONE"));

  // Without a shared connection the check answers false and logs under ChkRight.
  ResetSharedConnection();
  gGrpID = gUserID = "";
  EXPECT_FALSE(ChkRight("G1", "UPPER"));
  EXPECT_TRUE(Logged("ChkRight"));
}

TEST_P(RightsTest, ChkRightADUQPAnswersTheFlagOfTheLetter) {
  // Flags R "Y", A "y", D "N", U "Y", Q "", P "p"; the answers show the letter matched in any case
  // and the flag returned upper-cased.
  AddRight(*menuCnn, "G1", "VA3", {"Y", "y", "N", "Y", "", "p"});
  gIDMenuCntStr = menu.ConnectionString();
  gGrpID = "G1";
  struct Case {
    const char* grp;
    const char* prog;
    const char* letter;
    const char* result;
  } cases[] = {
      {"G1", "VA3", "a", "Y"}, {"G1", "VA3", "D", "N"}, {"G1", "VA3", "u", "Y"}, {"G1", "VA3", "Q", ""},
      {"G1", "VA3", "P", "P"}, {"G1", "VA3", "X", ""},  {"G1", "VA3", "", ""},   {"G1", "VA3", "AD", ""},
      {"G1", "VA3", "R", ""},  {"G2", "VA3", "A", ""},  {"G1", "NONE", "A", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChkRightADUQP(c.grp, c.prog, c.letter), c.result) << c.grp << " " << c.prog << " " << c.letter;

  // An ADMIN login gets "Y" for every letter even where no row exists.
  gGrpID = "ADMIN";
  for (const char* letter : {"A", "d", "U", "q", "P"})
    EXPECT_EQ(ChkRightADUQP("G2", "NONE", letter), "Y") << letter << ": every right without a row";
  gGrpID = "admin";
  EXPECT_EQ(ChkRightADUQP("G2", "NONE", "A"), "") << "the group name is compared exactly";

  gGrpID = "G1";
  // The folder does not exist, so the SQLite database cannot be opened; the answer is empty and no
  // box is shown.
  gIDMenuCntStr = "Provider=SQLite;Data Source=" + dir / "no/such/folder/menu.db";
  EXPECT_EQ(ChkRightADUQP("G1", "VA3", "A"), "") << "an unreachable menu database grants nothing";
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(RightsTest, EnableMenuDisablesOnlyItemsTheGroupMayNotRun) {
  // Rights go into the store database, where EnableMenu's checks look; "y" counts as a right
  // there.
  AddRight(*gADOCnn, "G1", "ORDER", {"Y", "", "", "", "", ""});
  AddRight(*gADOCnn, "G1", "VOID", {"N", "", "", "", "", ""});
  AddRight(*gADOCnn, "G1", "RPT", {"y", "", "", "", "", ""});
  gGrpID = "G1";
  MenuStub form;
  form.items = {
      {"menuFile", "NOSUCH"},                        // a top menu: never tested
      {"mnuOrder", "C:\\POS\\EXE\\ORDER.EXE"},       // a full path: tested by its name
      {"mnuVoid", "/opt/backroom/EXE/VOID"},
      {"mnuRpt", "RPT.exe"},
      {"Menu2", "NOSUCH"},                           // "Menu" is not "menu"
      {"mnuBroken", "NOSUCH"},                       // disabling it fails; the loop goes on
      {"mnuLast", "NOSUCH2"},
  };
  form.failOn = "mnuBroken";
  EnableMenu(form);
  // ORDER and RPT are allowed, VOID is "N" and NOSUCH has no row; mnuBroken is absent because its
  // disable threw, and mnuLast shows the loop went on.
  EXPECT_EQ(form.disabled, (std::vector<std::string>{"mnuVoid", "Menu2", "mnuLast"}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(RightsTest, UpdUserPwdStoresTheEncipheredFormAndStampsTheDate) {
  AddUser(*gADOCnn, "G1", "O'Neil", "OLD");
  AddUser(*gADOCnn, "G1", "U02", "KEEP");
  // The new password mixes Chinese text, a blank and a quote to check both encoding and quote
  // doubling.
  ASSERT_TRUE(UpdUserPwd("新密碼 pw'1", "O'Neil"));
  Recordset rs = gADOCnn->Execute("SELECT UserID, UserPwd, PwdUpdDate FROM ID_USER ORDER BY UserID");
  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs["UserPwd"].ToText(), EncodePassword("新密碼 pw'1"));
  EXPECT_NE(rs["UserPwd"].ToText(), "新密碼 pw'1");
  ASSERT_TRUE(rs["PwdUpdDate"].AsDate());
  EXPECT_GE(rs["PwdUpdDate"].AsDate()->Year(), 2024);
  rs.MoveNext();
  EXPECT_EQ(rs["UserPwd"].ToText(), "KEEP");
  // Only the matching user changed; the other keeps its password and a null date.
  EXPECT_TRUE(rs["PwdUpdDate"].IsNull());

  // An update that matches no row still counts as success.
  EXPECT_TRUE(UpdUserPwd("x", "NOBODY")) << "the statement ran";
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(RightsTest, UpdUserPwdFailureNamesTheStatementButNotThePassword) {
  gADOCnn->Execute("DROP TABLE ID_USER");
  EXPECT_FALSE(UpdUserPwd("s3cret", "U01"));
  ASSERT_EQ(ui.boxes.size(), 1u);
  const std::string log = FromAnsi(test::ReadAll(gErrFile));
  // The logged statement shows the password as ****, and neither the plain nor the encoded form
  // appears in the log or the box.
  EXPECT_NE(log.find("UpdUserPwd\r\nSQL: UPDATE ID_User SET UserPwd = '****' , PwdUpdDate = now() WHERE UserID = 'U01'"),
            std::string::npos)
      << log;
  for (const std::string& secret : {std::string("s3cret"), EncodePassword("s3cret")}) {
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(ui.boxes[0].text.find(secret), std::string::npos);
  }
}

TEST_P(RightsTest, SetIDRunStartsWithoutShellAndReportsWhatCannotStart) {
  gGrpID = "G1";
  gUserID = "U01";
  gIDMenuCntStr = "Provider=SQLite;Data Source=menu.db";
  // The command line is split without a shell: the quoted path with a blank stays one argument,
  // and the semicolon stays inside a file name.
  ASSERT_TRUE(SetIDRun("touch \"" + dir / "with blank" + "\" " + dir / "semi;colon"));
  // The program runs on its own, so the files are polled for up to 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(std::filesystem::exists(dir / "with blank") && std::filesystem::exists(dir / "semi;colon")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(dir / "with blank"));
  EXPECT_TRUE(std::filesystem::exists(dir / "semi;colon")) << "a shell would have run \"colon\"";
  EXPECT_FALSE(std::filesystem::exists(dir / "semi"));
  // The store holds the connection string, an empty password entry for SQLite, then group and
  // user.
  EXPECT_EQ(HandOverSettings(), (std::vector<std::string>{"Provider=SQLite;Data Source=menu.db", "", "G1", "U01"}));

  // A missing program, an unmatched quote and a blank line each fail, set an error number, log
  // under SetIDRun and show one box, three boxes in all.
  for (const std::string& line : {dir / "no-such-program", std::string("touch 'unmatched"), std::string("  ")}) {
    ClearErr();
    EXPECT_FALSE(SetIDRun(line)) << line;
    EXPECT_NE(Err().number, 0) << line;
  }
  EXPECT_TRUE(Logged("SetIDRun"));
  EXPECT_EQ(ui.boxes.size(), 3u);
}

// One instance per native backend, with the store and menu databases of that same backend.
INSTANTIATE_TEST_SUITE_P(Db, RightsTest, ::testing::ValuesIn(test::NativeBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

}  // namespace
}  // namespace backroom
