/*
 * Tests ReadINI and WriteINI on CP950 settings files. Reading matches section and key names
 * without regard to case, trims spaces, strips quotes, takes the first of duplicate keys and of
 * repeated sections, ignores lines outside sections and comment lines, and cuts values to 255
 * characters. Writing edits the file in place, keeping unrelated lines, appending missing keys and
 * sections, creating a missing file and throwing when the file cannot be written.
 */
#include "base/ini.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::ReadAll;
using test::WriteAll;

TEST(IniTest, ReadsValuesWithProfileRules) {
  test::TempDir dir;
  const std::string file = dir / "A.INI";
  // The file mixes CRLF and bare LF endings, and includes a line without "=" and lines before any
  // section, which reading must skip.
  WriteAll(file, ToAnsi("garbage before any section\r\n"
                        "key=outside\r\n"
                        "[Param]\r\n"
                        "; comment=no\r\n"
                        "  CustName =  好吃麵包店  \r\n"
                        "Quoted=\"  padded \"\r\n"
                        "Empty=\r\n"
                        "line without equals\r\n"
                        "Dup=first\r\n"
                        "Dup=second\n"
                        "[Other]\r\n"
                        "CustName=other\r\n"
                        "[PARAM]\r\n"
                        "Late=ignored: only the first section of a name counts\r\n"));
  struct Case {
    const char *section, *key, *want;
  } cases[] = {
      {"PARAM", "custname", "好吃麵包店"}, {"param", "Quoted", "  padded "}, {"PARAM", "Empty", ""},
      {"PARAM", "Dup", "first"},          {"PARAM", "Missing", ""},        {"Nope", "CustName", ""},
      {"Other", "CUSTNAME", "other"},      {"PARAM", "; comment", ""},      {"PARAM", "Late", ""},
      {"", "key", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadINI(file, c.section, c.key), c.want) << c.section << "/" << c.key;
  EXPECT_EQ(ReadINI(dir / "none.ini", "PARAM", "CustName"), "");
  // A folder path reads as empty, like a missing file.
  EXPECT_EQ(ReadINI(dir.path(), "PARAM", "CustName"), "") << "a folder is no settings file";
}

TEST(IniTest, ValuesAreCutTo255Characters) {
  test::TempDir dir;
  const std::string file = dir / "A.INI";
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "字";
  WriteAll(file, ToAnsi("[P]\r\nLong=" + std::string(300, 'x') + "\r\nWide=" + chinese + "\r\n"));
  EXPECT_EQ(ReadINI(file, "P", "Long"), std::string(255, 'x'));
  // The cut is by characters: 255 of the 300 characters remain, which is 765 bytes in UTF-8.
  EXPECT_EQ(ReadINI(file, "P", "Wide"), chinese.substr(0, 255 * 3));
}

TEST(IniTest, WriteKeepsUnrelatedLinesAndCreatesWhatIsMissing) {
  test::TempDir dir;
  const std::string file = dir / "A.INI";
  const std::string original = ToAnsi("; 說明\r\n[PARAM]\r\nCustName=old\r\nOther=1\r\n\r\n[B]\r\nx=y\r\n");
  WriteAll(file, original);

  // Replacing a key rewrites its line with the new spelling, as the expected text shows.
  WriteINI(file, "param", "CUSTNAME", "新店");
  WriteINI(file, "PARAM", "Added", "2");
  WriteINI(file, "New", "k", "v");
  // A new key goes after the section's last key, before its blank line, and a new section is
  // appended after a blank line.
  EXPECT_EQ(ReadAll(file), ToAnsi("; 說明\r\n[PARAM]\r\nCUSTNAME=新店\r\nOther=1\r\nAdded=2\r\n\r\n"
                                  "[B]\r\nx=y\r\n\r\n[New]\r\nk=v\r\n"));
  EXPECT_EQ(ReadINI(file, "PARAM", "CustName"), "新店");

  const std::string created = dir / "new.ini";
  WriteINI(created, "S", "K", "V");
  // A new file starts directly with its section, with no blank line before it.
  EXPECT_EQ(ReadAll(created), "[S]\r\nK=V\r\n");
}

TEST(IniTest, WriteAfterALastLineEndingInALoneCrReadsBack) {
  test::TempDir dir;
  const std::string file = dir / "A.INI";
  // In both files the last line ends in a lone CR, so the write must still start a fresh line for
  // K=V to read back.
  for (const std::string& original : {std::string("x=1\r"), std::string("[S]\r\na=1\r")}) {
    WriteAll(file, original);
    WriteINI(file, "S", "K", "V");
    EXPECT_EQ(ReadINI(file, "S", "K"), "V") << original;
  }
  // After the loop the file holds the second case, whose old value survived the write.
  EXPECT_EQ(ReadINI(file, "S", "a"), "1");
}

TEST(IniTest, WriteFailureReachesTheCaller) {
  test::TempDir dir;
  // A missing folder makes WriteINI throw, not fail quietly.
  EXPECT_ANY_THROW(WriteINI(dir / "no/such/folder.ini", "S", "K", "V"));
}

}  // namespace
}  // namespace backroom
