/*
 * Tests InitGlobal, which resolves the settings file inside a given folder, reads its [PARAM]
 * section into the g* globals and derives the log and error file paths. With no arguments it uses
 * the DAT and LOG folders beside the program folder and makes the program folder current. Logs
 * over the size limit are deleted on each call, and LimitLogFile and LimitErrFile apply the same
 * rule on demand. TearDown resets the globals, so every test starts from the defaults.
 */
#include "base/global_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/codepage.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::WriteAll;

class InitGlobalTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetGlobals(); }
  test::TempDir dir;
};

TEST_F(InitGlobalTest, WithoutSettingsFileEverythingTakesItsDefault) {
  InitGlobal("NONE.INI", dir.path());
  EXPECT_EQ(gINIFile, dir / "NONE.INI");
  // The log and error files take the executable's name and sit in the given folder.
  EXPECT_EQ(gLogFile, dir / (ExeName() + ".LOG"));
  EXPECT_EQ(gErrFile, dir / (ExeName() + ".ERR"));
  EXPECT_EQ(gCalendar, "YYYY/MM/DD");
  EXPECT_EQ(gDateSep, "/");
  EXPECT_EQ(gAmtFmt, "#,##0");
  EXPECT_EQ(gDBDateQuote, "'");
  // The default user is the log-on name cut to 20 characters.
  EXPECT_EQ(gUserID, GetWinUserName().substr(0, 20));
  EXPECT_FALSE(gUserID.empty());
  EXPECT_EQ(gLoginWS, GetWinComputerName());
  // Keys missing from the settings leave these texts empty.
  for (const std::string* v : {&gCustName, &gCorpName, &gLogoFile, &gPrintCheckLogo, &gCaptionFile})
    EXPECT_EQ(*v, "");
}

TEST_F(InitGlobalTest, ReadsSectionParamAndAppliesItsRules) {
  // The settings are written in the code page, as InitGlobal reads them.
  WriteAll(dir / "MY.INI", ToAnsi("[PARAM]\r\nCustName=好吃麵包店\r\nCorpName=好吃公司\r\nCalendar=CC/MM/DD\r\n"
                                  "DateSep=-\r\nLogoFile=logo.png\r\nPrintCheckLogo=logo.bmp\r\n"
                                  "DefUserID=\r\nAmtFmt=#,##0.00\r\nCaptionFile=cap.txt\r\n"));
  InitGlobal("MY.INI", dir.path());
  EXPECT_EQ(gCustName, "好吃麵包店");
  EXPECT_EQ(gCorpName, "好吃公司");
  EXPECT_EQ(gCalendar, "CC/MM/DD");
  EXPECT_EQ(gDateSep, "-");
  EXPECT_EQ(gLogoFile, "logo.png");
  // PrintCheckLogo is resolved against the DAT folder beside the program, while LogoFile stays
  // exactly as written.
  EXPECT_EQ(gPrintCheckLogo, ProgramFolder() + "/../DAT/logo.bmp");
  EXPECT_EQ(gUserID, GetWinUserName().substr(0, 20)) << "an empty DefUserID counts as absent";
  EXPECT_EQ(gAmtFmt, "#,##0.00");
  EXPECT_EQ(gCaptionFile, "cap.txt");

  // Plain ASCII needs no conversion, so this file is written as is.
  WriteAll(dir / "MY.INI", "[PARAM]\r\nDefUserID=ABCDEFGHIJKLMNOPQRSTUVWXY\r\n");
  InitGlobal("MY.INI", dir.path());
  EXPECT_EQ(gUserID, "ABCDEFGHIJKLMNOPQRSTUVWXY") << "only the log-on name is cut";
  EXPECT_EQ(gCustName, "") << "a second call recomputes every value";
}

TEST_F(InitGlobalTest, DefaultPathsSitBesideTheProgramFolderAndItBecomesCurrent) {
  InitGlobal();
  EXPECT_EQ(gINIFile, ProgramFolder() + "/../DAT/IDPARAM.INI");
  EXPECT_EQ(gLogFile, ProgramFolder() + "/../LOG/" + ExeName() + ".LOG");
  EXPECT_EQ(gErrFile, ProgramFolder() + "/../LOG/" + ExeName() + ".ERR");
  // The program folder becomes current, so later relative paths resolve against it.
  EXPECT_EQ(std::filesystem::current_path(), ProgramFolder());
}

// The limit is 1,024,000 bytes: a file of exactly that size stays, and one byte more deletes it.
// The log and error files are judged separately.
TEST_F(InitGlobalTest, LogsLargerThan1000KBAreDeletedAtStartEachOnItsOwn) {
  const std::string log = dir / (ExeName() + ".LOG"), err = dir / (ExeName() + ".ERR");
  WriteAll(log, std::string(1024000, 'x'));
  WriteAll(err, std::string(1024001, 'x'));
  InitGlobal("NONE.INI", dir.path());
  EXPECT_TRUE(std::filesystem::exists(log)) << "exactly 1,024,000 bytes stays";
  EXPECT_FALSE(std::filesystem::exists(err));

  // The second call shows the check runs again at every start, not only once.
  test::WriteAll(log, std::string(1024001, 'x'));
  InitGlobal("NONE.INI", dir.path());
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(InitGlobalTest, LimitTakesANumberOrATextThatBeginsWithOne) {
  gLogFile = dir / "A.LOG";
  WriteAll(gLogFile, std::string(2049, 'x'));
  // A 2049-byte file is over the limit given as "2kb", so it is deleted.
  LimitLogFile("2kb");
  EXPECT_FALSE(std::filesystem::exists(gLogFile));
  WriteAll(gLogFile, std::string(102401, 'x'));
  LimitLogFile();
  // The default limit is 102,400 bytes, so a file one byte larger goes.
  EXPECT_FALSE(std::filesystem::exists(gLogFile)) << "100 KB when omitted";
  gErrFile = dir / "missing.ERR";
  LimitErrFile(0);  // no such file: nothing happens
}

}  // namespace
}  // namespace backroom
