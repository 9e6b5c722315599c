// Record edit locks on real databases: the questions go through scripted UI hooks.
#include "db/edit_locks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/codepage.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "db/connections.h"
#include "db/messages.h"
#include "tests/support/db_fixture.h"
#include "tests/support/message_db.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::Backend;

// A fixed past stamp for the row that starts out held; tests compare it literally, and
// IsServerTime tells a fresh stamp from it because its year is 2001.
constexpr const char* kOldTime = "2001/02/03 04:05:06";

// Each instance builds the store schema on a fresh database of one backend, makes it the shared
// connection gADOCnn, and answers every question box from ui.answers while recording the boxes in
// ui.boxes.
class EditLocksTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The dialect is set only after gADOCnn points at the new database. The three rows give one free
  // row with an empty holder, one held by WS-2 since kOldTime, and one whose holder is NULL and
  // whose ID holds an apostrophe.
  void SetUp() override {
    db.CreateStoreSchema();
    gADOCnn = db.Open();
    basADODB_SetDBType();
    gErrFile = dir / "T.ERR";
    ASSERT_TRUE(test::OpenBuiltMessages(dir.path()));
    // Workstation and user differ so a test can tell which one a call stamps: TXChkLock writes
    // gLoginWS, the by-key calls write gUserID.
    gLoginWS = "WS-7";
    gUserID = "U01";
    Exec("INSERT INTO xxPARAM (ParamID, ParamValue, EditInfo) VALUES ('OPDATE', '2024/03/15', '')");
    Exec("INSERT INTO xxPARAM (ParamID, ParamValue, EditInfo, EditTime) VALUES ('STOREID', 'S1', 'WS-2', '" +
         std::string(kOldTime) + "')");
    // The doubled quote in the literal stores the ID as it's.
    Exec("INSERT INTO xxPARAM (ParamID, ParamValue, EditInfo) VALUES ('it''s', 'x', NULL)");
  }
  // Every global that SetUp assigned is reset, so the next backend's instance starts with no
  // connection, dialect or message database.
  void TearDown() override {
    ResetMsgDB();
    ResetSharedConnection();
    ResetDialect();
    ResetGlobals();
    ClearErr();
  }
  void Exec(const std::string& sql) { gADOCnn->Execute(sql); }
  // The ID goes in as a bound parameter, so IDs with apostrophes need no quoting here.
  long long RNoOf(const std::string& id) {
    return static_cast<long long>(
        gADOCnn->Execute("SELECT RNo FROM xxPARAM WHERE ParamID = ?", {Value(id)})["RNo"].ToNumber());
  }
  struct Lock {
    std::string holder, time;
  };
  // Assumes the row exists; it reads the single row matched by ID and returns its holder and stamp
  // as text.
  Lock LockOf(const std::string& id) {
    Recordset rs = gADOCnn->Execute("SELECT EditInfo, EditTime FROM xxPARAM WHERE ParamID = ?", {Value(id)});
    return {rs["EditInfo"].ToText(), rs["EditTime"].ToText()};
  }
  // Every row's holder, in ParamID order: what a refused or failed call must leave alone.
  std::vector<std::string> Holders() {
    std::vector<std::string> holders;
    for (Recordset rs = gADOCnn->Execute("SELECT EditInfo FROM xxPARAM ORDER BY ParamID"); !rs.AtEnd(); rs.MoveNext())
      holders.push_back(rs["EditInfo"].ToText());
    return holders;
  }
  // Whether the error log holds an entry under the name.
  bool Logged(const std::string& procName) {
    // False when nothing has been logged yet; otherwise the log is converted from ANSI and
    // searched for the procedure tag holding the name.
    return std::filesystem::exists(gErrFile) &&
           FromAnsi(test::ReadAll(gErrFile)).find("處理程序: (" + procName + ")") != std::string::npos;
  }
  // Unparseable text gives false; a parsed date counts as a server stamp only from 2024 on, which
  // kOldTime never meets.
  static bool IsServerTime(const std::string& text) {
    const auto date = ParseDate(text);
    return date && date->Year() >= 2024;
  }

  test::TempDir dir;
  // The backend of this instance comes from the suite parameter, so db is built before SetUp runs.
  test::TestDatabase db{GetParam()};
  test::ScriptedUi ui;
};

TEST_P(EditLocksTest, FreeRowIsTakenWithoutAQuestion) {
  ASSERT_TRUE(TXChkLock("xxPARAM", RNoOf("OPDATE")));
  // No question is asked for a free row, so the box list stays empty.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(LockOf("OPDATE").holder, "WS-7");
  EXPECT_TRUE(IsServerTime(LockOf("OPDATE").time)) << LockOf("OPDATE").time;
  EXPECT_EQ(LockOf("STOREID").holder, "WS-2") << "only the row asked for";

  ASSERT_TRUE(TXChkLock("xxPARAM", RNoOf("it's"))) << "a null holder is a free row";
  EXPECT_TRUE(ui.boxes.empty());
}

// Each call on a held row asks once: No leaves holder and stamp as they were, Yes writes this
// workstation and a fresh stamp.
TEST_P(EditLocksTest, HeldRowIsKeptAfterNoAndTakenOverAfterYes) {
  const long long rno = RNoOf("STOREID");
  ui.answers = {vbNo};
  EXPECT_FALSE(TXChkLock("xxPARAM", rno));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, std::string("<TXChkLOCK>\r\n本筆記錄已被工作站(WS-2)鎖定編輯\r\n    鎖定時間:") + kOldTime +
                                  "\r\n    是否要繼續執行作業?");
  EXPECT_EQ(ui.boxes[0].style, vbYesNo | vbExclamation);
  EXPECT_EQ(ui.boxes[0].title, "資料使用中");
  EXPECT_EQ(LockOf("STOREID").holder, "WS-2");
  EXPECT_EQ(LockOf("STOREID").time, kOldTime);

  ui.answers = {vbYes};
  EXPECT_TRUE(TXChkLock("xxPARAM", rno));
  EXPECT_EQ(LockOf("STOREID").holder, "WS-7");
  EXPECT_TRUE(IsServerTime(LockOf("STOREID").time)) << LockOf("STOREID").time;

  // The holder is not recognised as itself.
  ui.answers = {vbNo};
  EXPECT_FALSE(TXChkLock("xxPARAM", rno));
  // Boxes accumulate over the three calls, so index 2 is the third question, which now names WS-7
  // as the holder.
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_NE(ui.boxes[2].text.find("工作站(WS-7)"), std::string::npos) << ui.boxes[2].text;
  EXPECT_EQ(LockOf("STOREID").holder, "WS-7");
}

TEST_P(EditLocksTest, UnlockFreesWhoeverHoldsIt) {
  // Unlocking needs no question: the holder becomes empty and the stamp is renewed whoever held
  // the row.
  EXPECT_TRUE(TXUnLock("xxPARAM", RNoOf("STOREID")));
  EXPECT_EQ(LockOf("STOREID").holder, "");
  EXPECT_TRUE(IsServerTime(LockOf("STOREID").time));
  // RNo 999 matches no row, yet the result is true.
  EXPECT_TRUE(TXUnLock("xxPARAM", 999)) << "the statement ran, whatever it touched";
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_P(EditLocksTest, MissingRowsAreToldAndNothingIsWritten) {
  const auto before = Holders();
  // A missing row by number shows a fixed OK box and returns false; Holders is compared afterwards
  // to prove no row changed.
  EXPECT_FALSE(TXChkLock("xxPARAM", 999));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "找不到這筆記錄, 可能已被其他工作站刪除!");
  EXPECT_EQ(ui.boxes[0].style, vbOKOnly);

  EXPECT_FALSE(TXChkLockByKey("xxPARAM", "ParamID=NOSUCH"));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "ErrorKey") << "the text itself, not looked up";
  EXPECT_EQ(ui.boxes[1].style, vbOKOnly);
  EXPECT_EQ(Holders(), before);
  EXPECT_FALSE(std::filesystem::exists(gErrFile)) << "a missing row is no error";
}

TEST_P(EditLocksTest, HolderNamesWithApostrophesAreStoredAsTheyAre) {
  // The workstation and the user ID are written exactly as given; the user ID shaped like an SQL
  // assignment only becomes the holder text of the row it's.
  gLoginWS = "O'Brien's PC";
  ASSERT_TRUE(TXChkLock("xxPARAM", RNoOf("OPDATE")));
  EXPECT_EQ(LockOf("OPDATE").holder, "O'Brien's PC");
  gUserID = "x', EditInfo = 'y";
  ASSERT_TRUE(TXChkLockByKey("xxPARAM", "ParamID=it's"));
  EXPECT_EQ(LockOf("it's").holder, "x', EditInfo = 'y");
}

TEST_P(EditLocksTest, ByKeyLocksForTheUserAndAsksItsOwnQuestion) {
  // The by-key form stamps gUserID (U01), not the workstation.
  ASSERT_TRUE(TXChkLockByKey("xxPARAM", "ParamID=OPDATE"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(LockOf("OPDATE").holder, "U01");

  ui.answers = {vbNo};
  // The column name is matched without case and blanks around column and value are dropped, so
  // this key finds STOREID. Its question differs from TXChkLock's in text and in using vbQuestion.
  EXPECT_FALSE(TXChkLockByKey("xxPARAM", " paramid = STOREID "));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, std::string("<TXChkLOCKByKey>\r\nUSERIDWS-2\r\nEDITTIME") + kOldTime + "\r\nConfirmEXEC?");
  EXPECT_EQ(ui.boxes[0].style, vbYesNo | vbQuestion);
  EXPECT_EQ(LockOf("STOREID").holder, "WS-2");

  ui.answers = {vbYes};
  EXPECT_TRUE(TXChkLockByKey("xxPARAM", "ParamID=STOREID"));
  EXPECT_EQ(LockOf("STOREID").holder, "U01");
  EXPECT_TRUE(IsServerTime(LockOf("STOREID").time));

  // Only the keyed row is freed; OPDATE keeps U01.
  EXPECT_TRUE(TXUnLockByKEY("xxPARAM", "ParamID=STOREID"));
  EXPECT_EQ(LockOf("STOREID").holder, "");
  EXPECT_EQ(LockOf("OPDATE").holder, "U01");
}

TEST_P(EditLocksTest, KeyCanSelectSeveralRowsAndTheUpdateTakesTheSameOnes) {
  // Two PAY rows and one TAX row: a key on CodeType=PAY must lock exactly the two PAY rows.
  Exec("INSERT INTO xxCODE (CodeType, Code, Dscp, EditInfo) VALUES ('PAY', '01', 'cash', '')");
  Exec("INSERT INTO xxCODE (CodeType, Code, Dscp, EditInfo) VALUES ('PAY', '02', 'card', '')");
  Exec("INSERT INTO xxCODE (CodeType, Code, Dscp, EditInfo) VALUES ('TAX', '01', 'vat', '')");
  ASSERT_TRUE(TXChkLockByKey("xxCODE", "CodeType=PAY"));
  std::vector<std::string> rows;
  for (Recordset rs = gADOCnn->Execute("SELECT CodeType, EditInfo FROM xxCODE ORDER BY CodeType, Code"); !rs.AtEnd();
       rs.MoveNext())
    rows.push_back(rs["CodeType"].ToText() + ":" + rs["EditInfo"].ToText());
  // Rows are read in CodeType, Code order, so the two locked PAY rows come first and TAX stays
  // empty.
  EXPECT_EQ(rows, (std::vector<std::string>{"PAY:U01", "PAY:U01", "TAX:"}));
}

// The value only ever reaches SQL as one quoted literal, so text that looks like a condition selects
// nothing; a key whose column part is not a column of the table is refused before any statement runs.
TEST_P(EditLocksTest, HostileOrMalformedKeysNeverWidenTheCondition) {
  const auto before = Holders();
  // Well-formed keys on a real column whose values match no row: each TXChkLockByKey shows one
  // ErrorKey box and gives false, each TXUnLockByKEY gives true and shows nothing, hence three
  // boxes in all.
  for (const char* key : {"ParamID=x' OR '1'='1", "ParamID='OPDATE'", "ParamID=1 OR 1=1"}) {
    EXPECT_FALSE(TXChkLockByKey("xxPARAM", key)) << key;
    EXPECT_TRUE(TXUnLockByKEY("xxPARAM", key)) << key << ": the statement ran and matched nothing";
  }
  EXPECT_EQ(Holders(), before);
  EXPECT_EQ(ui.boxes.size(), 3u) << "three ErrorKey notices";
  EXPECT_FALSE(std::filesystem::exists(gErrFile));

  ui.boxes.clear();
  // Nine malformed keys, each refused by both calls with one box apiece: 9 × 2 = 18 boxes. Box 0
  // is the first key's TXChkLockByKey refusal and names the COLUMN=VALUE form; box 10 is key 5
  // (CURRENT_USER=postgres) with 5 × 2 + 0, which is well-formed but names no column of the table.
  for (const char* key : {"ParamID", "=OPDATE", "1=1", "EditInfo IS NULL OR ParamID=x", "Param ID=OPDATE",
                          "CURRENT_USER=postgres", "xxPARAM.ParamID=OPDATE", "ParamID;--=x", ""}) {
    // Cleared per key so Err() shows this key's refusal and not an earlier one.
    ClearErr();
    EXPECT_FALSE(TXChkLockByKey("xxPARAM", key)) << key;
    EXPECT_EQ(Err().number, kErrInvalidCall) << key << ": " << Err().description;
    EXPECT_FALSE(TXUnLockByKEY("xxPARAM", key)) << key;
    EXPECT_EQ(Err().number, kErrInvalidCall) << key << ": " << Err().description;
  }
  EXPECT_EQ(Holders(), before);
  EXPECT_TRUE(Logged("TXChkLockByKey"));
  EXPECT_TRUE(Logged("TXUnLockByKEY"));
  EXPECT_EQ(ui.boxes.size(), 18u) << "every refusal is shown";
  EXPECT_NE(ui.boxes[0].text.find("COLUMN=VALUE"), std::string::npos) << ui.boxes[0].text;
  EXPECT_NE(ui.boxes[10].text.find("not a column of xxPARAM"), std::string::npos) << ui.boxes[10].text;
}

TEST_P(EditLocksTest, DatabaseErrorsAreShownUnderEachNameAndGiveFalse) {
  // With the table gone each of the four calls hits a database error, logs it under its own name,
  // shows one box and beeps once, which gives four boxes and four beeps.
  Exec("DROP TABLE xxCODE");
  EXPECT_FALSE(TXChkLock("xxCODE", 1));
  EXPECT_FALSE(TXUnLock("xxCODE", 1));
  EXPECT_FALSE(TXChkLockByKey("xxCODE", "Code=01"));
  EXPECT_FALSE(TXUnLockByKEY("xxCODE", "Code=01"));
  for (const char* name : {"TXChkLock", "TXUnLock", "TXChkLockByKey", "TXUnLockByKEY"}) EXPECT_TRUE(Logged(name)) << name;
  EXPECT_EQ(ui.boxes.size(), 4u);
  EXPECT_EQ(ui.beeps, 4);

  ResetSharedConnection();
  ui.boxes.clear();
  // With no shared connection TXChkLock still reports through one box and gives false.
  EXPECT_FALSE(TXChkLock("xxPARAM", 1)) << "no shared connection";
  EXPECT_EQ(ui.boxes.size(), 1u);
}

// One instance per native backend, each named by its backend label.
INSTANTIATE_TEST_SUITE_P(Db, EditLocksTest, ::testing::ValuesIn(test::NativeBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

}  // namespace
}  // namespace backroom
