// The confirmation dialog as the store operations use it, shown through scripted UI hooks.
#include "db/sure_dialog.h"

#include <gtest/gtest.h>

#include "tests/support/db_fixture.h"
#include "tests/support/scripted_ui.h"

namespace backroom {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Clears the dialog's list before and after each test, because frmSure is one shared object and
// its list stays from one SHOWMSG call to the next unless it is cleared or refilled.
class SureDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { frmSure.ClearMsgFrom(); }
  void TearDown() override { frmSure.ClearMsgFrom(); }
  // Records each dialog request in sures and hands out the queued values in answers as the buttons
  // pressed.
  test::ScriptedUi ui;
};

// With "n" as the third argument, only OK is shown. No answer is queued, and the call still
// returns true with BUTTONOPTION false.
TEST_F(SureDialogTest, OkOnlyFormShowsTheMessageAndAnswersTrue) {
  EXPECT_TRUE(frmSure.SHOWMSG("資料已存檔\r\n請確認", "", "n"));
  ASSERT_EQ(ui.sures.size(), 1u);
  const SureRequest& r = ui.sures[0];
  EXPECT_TRUE(r.okOnly) << "\"N\" in any letter case shows OK alone";
  EXPECT_EQ(r.message, "資料已存檔\r\n請確認");
  // These are the titles used when the call passes none.
  EXPECT_EQ(r.okTitle, "確定");
  EXPECT_EQ(r.cancelTitle, "取消");
  EXPECT_TRUE(r.list.empty());
  EXPECT_FALSE(frmSure.BUTTONOPTION);
}

// vbOK gives true and vbCancel false. The third button, vbRetry, also gives true but sets
// BUTTONOPTION, so callers tell it from OK by that flag.
TEST_F(SureDialogTest, TwoAndThreeButtonFormsReportTheButton) {
  struct Case {
    int answer;
    bool result, option;
  } cases[] = {{vbOK, true, false}, {vbCancel, false, false}, {vbRetry, true, true}};
  for (const auto& c : cases) {
    // Queues exactly one answer for the single SHOWMSG call in this pass.
    ui.answers.push_back(c.answer);
    EXPECT_EQ(frmSure.SHOWMSG("刪除?", "訊息視窗", "Y", nullptr, "是", "否", false, "選項"), c.result);
    EXPECT_EQ(frmSure.BUTTONOPTION, c.option);
    EXPECT_FALSE(ui.sures.back().okOnly);
    EXPECT_EQ(ui.sures.back().optionTitle, "選項");
    EXPECT_EQ(ui.sures.back().title, "訊息視窗");
  }
}

// A recordset is turned into one row per field: the field name comes first, then one cell per
// record, and a null becomes "". The name column is the one fixed column, and the recordset is
// read to its end.
TEST_F(SureDialogTest, RecordsAreListedOneColumnPerRecordAndTheListIsKeptBetweenCalls) {
  test::TestDatabase db(test::Backend::Sqlite);
  auto cnn = db.Open();
  cnn->Execute("CREATE TABLE T (Code varchar(5), Qty integer)");
  cnn->Execute("INSERT INTO T VALUES ('A01', 3), ('B02', NULL)");
  Recordset rs = cnn->Execute("SELECT Code, Qty FROM T ORDER BY Code");
  frmSure.SHOWMSG("重複的資料", "", "N", &rs);
  EXPECT_TRUE(rs.AtEnd());
  const Rows want = {{"Code", "A01", "B02"}, {"Qty", "3", ""}};
  EXPECT_EQ(ui.sures.back().list, want);
  EXPECT_EQ(ui.sures.back().fixedCols, 1);

  // Passing no recordset reuses the list built by the previous call.
  frmSure.SHOWMSG("again", "", "N");
  EXPECT_EQ(ui.sures.back().list, want) << "the list stays until it is cleared or refilled";

  // A recordset with no rows clears the list rather than keeping the old one.
  Recordset empty = cnn->Execute("SELECT Code FROM T WHERE 1 = 0");
  frmSure.SHOWMSG("none", "", "N", &empty);
  EXPECT_TRUE(ui.sures.back().list.empty());
}

// Each AddLine splits on tabs. The width comes from the last line (3 cells), so the shorter first
// line is padded with "". After SetList(0, 1, 10.5) the request reports one fixed row.
TEST_F(SureDialogTest, HandBuiltLinesTakeTheCellCountOfTheLastLine) {
  frmSure.AddLine("品名\t數量");
  frmSure.AddLine("紅豆麵包\t3\t備註");
  frmSure.SetList(0, 1, 10.5);
  frmSure.SHOWMSG("", "", "N");
  EXPECT_EQ(ui.sures.back().list, (Rows{{"品名", "數量", ""}, {"紅豆麵包", "3", "備註"}}));
  EXPECT_EQ(ui.sures.back().fixedRows, 1);

  // A line with a single cell has no column for records, so nothing is listed.
  frmSure.ClearMsgFrom();
  frmSure.AddLine("only one cell");
  frmSure.SHOWMSG("x", "", "N");
  EXPECT_TRUE(ui.sures.back().list.empty()) << "a list without a record column is not shown";
}

}  // namespace
}  // namespace backroom
