/*
 * Tests the log writers. WriteLog appends "date time => text" lines with CRLF in CP950 to gLogFile
 * or a given file. WriteErrLog writes a multi-line entry built from Err() to gErrFile, and
 * ShowErrLogEx also shows that entry, without its time line, in a box with a beep and a pointer
 * reset. WriteTEXT appends bare lines, and Trap runs a body and turns a raised failure into an
 * entry plus a fallback value. The fixture points both logs into a temporary folder, and TearDown
 * resets the globals and the pending error.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::ReadAll;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogFile = dir / "X.LOG";
    gErrFile = dir / "X.ERR";
  }
  void TearDown() override { ResetGlobals(); ClearErr(); }
  test::TempDir dir;
};

TEST_F(LogTest, RunLogLineHasPrefixTextAndCrLfInCp950) {
  WriteLog("上傳OK.INV001.txt");
  WriteLog("");
  const std::string bytes = ReadAll(gLogFile);
  // The prefix "YYYY-MM-DD hh:mm:ss => " is 23 characters, so the text's bytes begin at offset 23.
  EXPECT_EQ(bytes.find("\xA4W\xB6\xC7OK.INV001.txt\r\n"), 23u) << "CP950 bytes of the text after the prefix";
  const std::string text = FromAnsi(bytes);
  std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} => 上傳OK\.INV001\.txt\r\n)"
                  R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} => \r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogTest, RunLogWithFileArgumentLeavesDefaultLogAlone) {
  const std::string other = dir / "OTHER.LOG";
  WriteLog("a", other);
  EXPECT_FALSE(test::ReadAll(other).empty());
  // Given a file, WriteLog leaves gLogFile uncreated.
  EXPECT_FALSE(std::ifstream(gLogFile).good());
}

TEST_F(LogTest, ErrorEntryLayoutForPositiveAndNegativeNumbers) {
  Err() = {53, "File not found"};
  WriteErrLog("Proc1");
  Err() = {-2147217900, "語法錯誤"};
  WriteErrLog("Proc2");
  const std::string text = FromAnsi(ReadAll(gErrFile));
  // The error number is right-aligned in a sign slot, so 53 is preceded by two spaces and the
  // negative number by one, and the time line ends with a space.
  std::regex entries(
      R"(\*\*記錄時間 - \d{2}/\d{2}/\d{2}, \d{2}:\d{2}:\d{2} \r\n)"
      "處理程序: \\(Proc1\\)\r\n執行錯誤, 代碼:  53\r\n訊息: \r\n     File not found\r\n\r\n"
      R"(\*\*記錄時間 - \d{2}/\d{2}/\d{2}, \d{2}:\d{2}:\d{2} \r\n)"
      "處理程序: \\(Proc2\\)\r\n執行錯誤, 代碼: -2147217900\r\n訊息: \r\n     語法錯誤\r\n\r\n");
  EXPECT_TRUE(std::regex_match(text, entries)) << text;
}

// With both folders missing, neither write creates a file or raises.
TEST_F(LogTest, MissingLogFolderLosesTheLinesQuietly) {
  gLogFile = dir / "NOLOG/X.LOG";
  gErrFile = dir / "NOLOG/X.ERR";
  WriteLog("lost");
  Err() = {5, "x"};
  WriteErrLog("P");
  EXPECT_FALSE(std::ifstream(gLogFile).good());
  EXPECT_FALSE(std::ifstream(gErrFile).good());
}

// A failed write to another file is recorded as an entry for WriteLog in gErrFile, whose folder
// does exist.
TEST_F(LogTest, FailedRunLogWriteLeavesAnErrorEntryNamingWriteLog) {
  WriteLog("x", dir / "missing/folder.LOG");
  EXPECT_NE(FromAnsi(ReadAll(gErrFile)).find("處理程序: (WriteLog)"), std::string::npos);
}

TEST_F(LogTest, ShownEntryBeepsShowsBodyWithoutTimeLineAndResetsPointer) {
  test::ScriptedUi ui;
  Err() = {70, "Permission denied"};
  // The ScriptedUi answers the box with vbOK, which ShowErrLogEx returns.
  EXPECT_EQ(ShowErrLogEx("GetPath"), vbOK);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "處理程序: (GetPath)\r\n執行錯誤, 代碼:  70\r\n訊息: \r\n     Permission denied\r\n\r\n");
  EXPECT_EQ(ui.boxes[0].style, vbOKOnly | vbExclamation);
  EXPECT_EQ(ui.beeps, 1);
  // The pointer is set once, back to vbDefault.
  EXPECT_EQ(ui.pointers, std::vector<int>{vbDefault});
  EXPECT_NE(ReadAll(gErrFile).find("GetPath"), std::string::npos);
}

// Showing does not depend on the entry being written.
TEST_F(LogTest, ShownEntryStillShowsTheBoxWhenTheLogCannotBeWritten) {
  test::ScriptedUi ui;
  gErrFile = dir / "none/X.ERR";
  ShowErrLog("P");
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(LogTest, WriteTextAppendsPlainLinesAndReportsFailure) {
  const std::string file = dir / "out.txt";
  WriteTEXT("第一行", file);
  WriteTEXT("", file);
  // Lines carry no prefix; an empty text still gives a CRLF.
  EXPECT_EQ(ReadAll(file), ToAnsi("第一行") + "\r\n\r\n");

  test::ScriptedUi ui;
  // Unlike WriteLog, a failed WriteTEXT is shown in a box naming WriteTEXT.
  WriteTEXT("x", dir / "none/out.txt");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("(WriteTEXT)"), std::string::npos);
}

TEST_F(LogTest, TrapRecordsTheFailureAndReturnsTheFailureValue) {
  // Raise throws inside the body, so Trap returns the given fallback -1, keeps the failure in
  // Err(), and logs it with Report::Silent.
  int result = Trap("Op", Report::Silent, -1, []() -> int { Raise(kErrOverflow, "Overflow"); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Err().number, kErrOverflow);
  EXPECT_NE(FromAnsi(ReadAll(gErrFile)).find("處理程序: (Op)\r\n執行錯誤, 代碼:  6\r\n訊息: \r\n     Overflow"),
            std::string::npos);
}

}  // namespace
}  // namespace backroom
