// The `backroom settings` commands, run as the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/codepage.h"
#include "tests/support/cli.h"
#include "tests/support/processes.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::ReadAll;
using test::WriteAll;
using test::CliOutcome;

// The settings file sits in a folder that does not exist yet.
class SettingsCliTest : public test::BackroomCliTest {
 protected:
  // The first write must create the missing config folder itself.
  SettingsCliTest() : BackroomCliTest("config/settings") {}

  const std::string file = settingsFile;
};

// Application, section and key match regardless of case. A missing key exits 1, while an empty
// value exits 0 and prints an empty line.
TEST_F(SettingsCliTest, SetGetAndDelete) {
  CliOutcome r = Backroom({"settings", "set", "VA3", "IP", "InvE_Dir", "/data/發票 e"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = Backroom({"settings", "get", "va3", "ip", "INVE_DIR"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/data/發票 e\n");

  r = Backroom({"settings", "get", "VA3", "IP", "Missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out + r.err, "") << "a missing key prints nothing";

  ASSERT_EQ(Backroom({"settings", "set", "VA3", "IP", "Empty", ""}).status, 0);
  r = Backroom({"settings", "get", "VA3", "IP", "Empty"});
  EXPECT_EQ(r.status, 0) << "an empty value is there";
  EXPECT_EQ(r.out, "\n");

  ASSERT_EQ(Backroom({"settings", "set", "VA3", "Other", "k", "v"}).status, 0);
  ASSERT_EQ(Backroom({"settings", "set", "ZO35", "S", "k", "v"}).status, 0);
  // Deleting a key and then a whole section (VA3/IP) leaves the other section and application.
  // list prints app|section|key|value, one per line.
  EXPECT_EQ(Backroom({"settings", "delete", "VA3", "IP", "empty"}).status, 0);
  EXPECT_EQ(Backroom({"settings", "delete", "va3", "ip"}).status, 0);
  EXPECT_EQ(Backroom({"settings", "list"}).out, "VA3|Other|k|v\nZO35|S|k|v\n");
  EXPECT_EQ(Backroom({"settings", "delete", "VA3"}).status, 0);
  EXPECT_EQ(Backroom({"settings", "list"}).out, "ZO35|S|k|v\n");

  // A second delete of an application that is gone fails with a message.
  r = Backroom({"settings", "delete", "VA3"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "backroom: There is no application VA3 to delete\n");
}

// list hides ID_KIT unless --all is given, and shows passwords as ********, including a Password=
// part inside a connect string.
TEST_F(SettingsCliTest, ListLeavesOutIdKitAndMasksPasswords) {
  ASSERT_EQ(Backroom({"settings", "set", "DIDiraRAZ", "FTP", "FtpUserName", "store"}).status, 0);
  ASSERT_EQ(Backroom({"settings", "set", "DIDiraRAZ", "FTP", "FtpPassword", "s3cret"}).status, 0);
  ASSERT_EQ(Backroom({"settings", "set", "ID_KIT", "ADOCntStr", "A1",
                      "Provider=PostgreSQL;Host=h;Password=pw;Database=d"}).status, 0);
  ASSERT_EQ(Backroom({"settings", "set", "ID_KIT", "DBPWD", "A1", "x1y2"}).status, 0);

  CliOutcome r = Backroom({"settings", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DIDiraRAZ|FTP|FtpUserName|store\nDIDiraRAZ|FTP|FtpPassword|********\n");
  r = Backroom({"settings", "list", "--all"});
  EXPECT_EQ(r.out,
            "DIDiraRAZ|FTP|FtpUserName|store\nDIDiraRAZ|FTP|FtpPassword|********\n"
            "ID_KIT|ADOCntStr|A1|Provider=PostgreSQL;Host=h;Password=********;Database=d\n"
            "ID_KIT|DBPWD|A1|********\n");
  EXPECT_EQ(Backroom({"settings", "get", "DIDiraRAZ", "FTP", "FtpPassword"}).out, "s3cret\n")
      << "asked for by name, the value itself";
}

TEST_F(SettingsCliTest, BackupAndRestoreTakePathsFromTheCallersFolder) {
  ASSERT_EQ(Backroom({"settings", "set", "VA3", "IP", "InvE_Dir", "發票"}).status, 0);
  ASSERT_EQ(Backroom({"settings", "set", "ID_KIT", "ADOCntStr", "A1", "Provider=SQLite"}).status, 0);
  CliOutcome backup, restore, missing;
  {
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The settings file is named by a relative path that resolves only because of the changed
    // working folder.
    test::ScopedEnv relative("BACKROOM_SETTINGS", "config/settings");
    backup = Backroom({"settings", "backup", "saved.bak"});
    // Added after the backup; the final list shows that the restore removed it.
    EXPECT_EQ(Backroom({"settings", "set", "VA3", "IP", "Extra", "x"}).status, 0);
    restore = Backroom({"settings", "restore", "saved.bak"});
    missing = Backroom({"settings", "restore", "none.bak"});
    std::filesystem::current_path(before);
  }

  EXPECT_EQ(backup.status, 0) << backup.err;
  // The backup holds one line per setting, app,section,key,value, in the ANSI code page with CR
  // LF. ID_KIT is left out, yet the restore keeps the ID_KIT entry already in the store.
  EXPECT_EQ(ReadAll(dir / "saved.bak"), "VA3,IP,InvE_Dir," + ToAnsi("發票") + "\r\n");
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(Backroom({"settings", "list", "--all"}).out, "ID_KIT|ADOCntStr|A1|Provider=SQLite\nVA3|IP|InvE_Dir|發票\n");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("File Not Found:" + dir / "none.bak"), std::string::npos) << missing.err;
}

// A store holding only ID_KIT counts as empty for backup, and no file is made.
TEST_F(SettingsCliTest, BackupOfAnEmptyStoreSaysSo) {
  ASSERT_EQ(Backroom({"settings", "set", "ID_KIT", "ADOCntStr", "A1", "x"}).status, 0);
  CliOutcome r = Backroom({"settings", "backup", dir / "b.bak"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "backroom: the settings store holds nothing to back up\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.bak"));
}

// With the file cut to 40 bytes, every command fails with exit 2 and a message, and none of them
// rewrites the file.
TEST_F(SettingsCliTest, ABadSettingsFileIsReportedAndLeftAlone) {
  ASSERT_EQ(Backroom({"settings", "set", "VA3", "IP", "k", "v"}).status, 0);
  const std::string cut = ReadAll(file).substr(0, 40);
  WriteAll(file, cut);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings", "get", "VA3", "IP", "k"},
        {"settings", "set", "VA3", "IP", "k", "new"},
        {"settings", "delete", "VA3"},
        {"settings", "list"},
        {"settings", "backup", dir / "b.bak"}}) {
    CliOutcome r = Backroom(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_NE(r.err.find("The settings file " + file + " is truncated"), std::string::npos) << args[1] << r.err;
  }
  EXPECT_EQ(ReadAll(file), cut);
}

// Six processes each set three keys at once; all 18 values must be in the final list, so
// concurrent writes must not drop each other's changes.
TEST_F(SettingsCliTest, ProgramsWritingAtOnceLoseNothing) {
  constexpr int kPrograms = 6, kKeys = 3;
  EXPECT_EQ(test::RunInChildren(kPrograms, [this](int p) {
              for (int k = 0; k < kKeys; ++k)
                if (test::RunProgram(program, {"settings", "set", "Outcome", "P" + std::to_string(p),
                                               "K" + std::to_string(k), std::to_string(p * 10 + k)}) != 0)
                  throw 1;
            }),
            0);
  const std::string listing = Backroom({"settings", "list"}).out;
  for (int p = 0; p < kPrograms; ++p)
    for (int k = 0; k < kKeys; ++k) {
      // The value is p*10+k, e.g. program 4 key 2 stores 42, so each line names its writer.
      const std::string line = "Outcome|P" + std::to_string(p) + "|K" + std::to_string(k) + "|" + std::to_string(p * 10 + k) + "\n";
      EXPECT_NE(listing.find(line), std::string::npos) << line;
    }
}

// Usage errors and help must not create the settings file; help lists all six commands.
TEST_F(SettingsCliTest, UsageErrorsAndHelp) {
  CliOutcome r = Backroom({"settings", "get", "VA3", "IP"});
  EXPECT_NE(r.status, 0);
  // get given only an application and a section must mention the missing KEY.
  EXPECT_NE(r.err.find("KEY"), std::string::npos) << r.err;
  EXPECT_NE(Backroom({}).status, 0);
  EXPECT_NE(Backroom({"settings"}).status, 0);
  EXPECT_NE(Backroom({"settings", "frobnicate"}).status, 0);
  r = Backroom({"settings", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* command : {"get", "set", "delete", "list", "backup", "restore"})
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing was written";
}

}  // namespace
}  // namespace backroom
