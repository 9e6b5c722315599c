/*
 * Tests the settings store, which keeps text values under application, section and key names,
 * together with its backup to a comma-separated text file and its restore from one. Each test
 * points BACKROOM_SETTINGS at a file in a temporary folder, so writes, lists and deletes act on
 * that file alone. The Listed helper flattens ListSettings into app|section|key|value lines, and
 * the tests check their order. BackupTest seeds six values across five applications, including
 * ID_KIT, which backups leave out and restores never delete.
 */
#include "base/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/registry.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/processes.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::ReadAll;
using test::WriteAll;
using Lines = std::vector<std::string>;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gErrFile = dir / "X.ERR";
    gMsg.clear();
  }
  // Clears the error state that failing store calls leave, so a later test does not see it.
  void TearDown() override {
    ResetGlobals();
    ClearErr();
    gMsg.clear();
  }
  // With all set, ID_KIT entries are included.
  std::vector<std::string> Listed(bool all = false) {
    std::vector<std::string> lines;
    for (const SettingEntry& e : ListSettings(all))
      lines.push_back(e.app + "|" + e.section + "|" + e.key + "|" + e.value);
    return lines;
  }

  test::TempDir dir;
  // The cfg folder does not exist when a test starts, yet the first write is expected to succeed.
  std::string file = dir / "cfg/settings";
  test::ScopedEnv settings{"BACKROOM_SETTINGS", file};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
  test::ScriptedUi ui;
};



TEST_F(SettingsStoreTest, ReadsTheDefaultUntilWrittenAndMatchesNamesWithoutCase) {
  EXPECT_EQ(GetSetting("VA3", "IP", "InvE_Dir", "dflt"), "dflt");
  EXPECT_FALSE(FindSetting("VA3", "IP", "InvE_Dir"));
  SaveSetting("VA3", "IP", "InvE_Dir", "D:\\發票");
  EXPECT_EQ(GetSetting("va3", "ip", "INVE_DIR", "dflt"), "D:\\發票");
  EXPECT_EQ(GetSetting("VA3", "IP", "Other", "dflt"), "dflt") << "missing key";
  EXPECT_EQ(GetSetting("VA3", "XX", "InvE_Dir", "dflt"), "dflt") << "missing section";
  EXPECT_EQ(GetSetting("ZO35", "IP", "InvE_Dir"), "") << "missing application, no default";

  // Other-case names update the existing entry, which keeps its stored spelling and now holds an
  // empty value.
  SaveSetting("va3", "ip", "inve_dir", "");
  EXPECT_EQ(GetSetting("VA3", "IP", "InvE_Dir", "dflt"), "") << "an empty value is a value";
  EXPECT_EQ(Listed(), Lines{"VA3|IP|InvE_Dir|"}) << "first spelling kept";
}

TEST_F(SettingsStoreTest, DeletesAKeyASectionOrAWholeApplication) {
  for (const char* app : {"VA3", "ZO35"})
    for (const char* section : {"A", "B"})
      for (const char* key : {"x", "y"}) SaveSetting(app, section, key, "v");

  // Three arguments remove one key, two remove a section, one removes a whole application; each
  // call matches names without case.
  DeleteSetting("va3", "a", "X");
  EXPECT_EQ(GetSetting("VA3", "A", "x", "gone"), "gone");
  EXPECT_EQ(GetSetting("VA3", "A", "y"), "v");
  DeleteSetting("VA3", "b");
  // Removing VA3's section B leaves its section A and all of ZO35 untouched.
  EXPECT_EQ(Listed(), (Lines{"VA3|A|y|v", "ZO35|A|x|v", "ZO35|A|y|v", "ZO35|B|x|v", "ZO35|B|y|v"}));
  DeleteSetting("zo35");
  EXPECT_EQ(Listed(), Lines{"VA3|A|y|v"});

  // A byte-for-byte copy of the store, used to show that the failed deletes below write nothing.
  const std::string before = ReadAll(file);
  // The unary plus turns each captureless lambda into a plain function pointer, so all three share
  // one element type in the braced list.
  for (auto missing : {+[] { DeleteSetting("VA3", "A", "x"); }, +[] { DeleteSetting("VA3", "B"); },
                       +[] { DeleteSetting("ZO35"); }}) {
    try {
      missing();
      ADD_FAILURE() << "deleting what is not there must raise";
    } catch (const Failure& e) {
      EXPECT_EQ(e.number(), kErrInvalidCall);
    }
  }
  EXPECT_EQ(ReadAll(file), before);
}

TEST_F(SettingsStoreTest, EmptyNamesAreRefused) {
  // Each row leaves one name empty; the store is still empty afterwards, so a refused call writes
  // nothing.
  for (auto [a, s, k] : {std::tuple{"", "S", "K"}, {"A", "", "K"}, {"A", "S", ""}}) {
    try {
      SaveSetting(a, s, k, "v");
      ADD_FAILURE() << a << "/" << s << "/" << k;
    } catch (const Failure& e) {
      EXPECT_EQ(e.number(), kErrInvalidCall);
    }
  }
  EXPECT_TRUE(ListSettings(true).empty());
}

TEST_F(SettingsStoreTest, ListsInStoredOrderAndLeavesOutIdKitUnlessAsked) {
  SaveSetting("VA3", "IP", "InvE_Dir", "/e");
  // id_kit lands in the same application and is left out too, while ID_KITCHEN is listed, so the
  // exclusion matches the whole name without case.
  SaveSetting("ID_KIT", "ADOCntStr", "A1", "Provider=SQLite;Data Source=x");
  SaveSetting("id_kit", "DBPWD", "A1", "enc");
  SaveSetting("ID_KITCHEN", "S", "K", "kept");
  SaveSetting("DIDiraRAZ", "FTP", "FtpPort", "21");
  SaveSetting("VA3", "DIDiraRAZ", "chkPassiveMode", "1");
  // Entries are grouped by application in the order each application was first written: VA3's
  // second section comes before ID_KITCHEN although it was written later.
  EXPECT_EQ(Listed(), (Lines{"VA3|IP|InvE_Dir|/e", "VA3|DIDiraRAZ|chkPassiveMode|1", "ID_KITCHEN|S|K|kept",
                            "DIDiraRAZ|FTP|FtpPort|21"}));
  EXPECT_EQ(Listed(true).size(), 6u);
  // With all set, ID_KIT's two entries take places 2 and 3, right after VA3's two.
  EXPECT_EQ(Listed(true)[3], "ID_KIT|DBPWD|A1|enc");
}

TEST_F(SettingsStoreTest, NonTextValuesAreListedAsTextButNotReadAsSettings) {
  // Writes non-text values straight into the registry tree under the settings root, bypassing
  // SaveSetting.
  UpdateRegistry([](RegistryTree& t) {
    t.SetValue(std::string(kSettingsRoot) + "\\A\\S", "n", RegValue::Number(42));
    t.SetValue(std::string(kSettingsRoot) + "\\A\\S", "b", RegValue::Bytes(ToAnsi("發") + std::string(1, '\0')));
  });
  // The number is listed as its digits and the byte value as text up to its NUL, read from the
  // ANSI code page; GetSetting answers only for text values and gives the default.
  EXPECT_EQ(Listed(), (Lines{"A|S|n|42", "A|S|b|發"}));
  EXPECT_EQ(GetSetting("A", "S", "n", "dflt"), "dflt");
}

TEST_F(SettingsStoreTest, WritersInManyProcessesLoseNothing) {
  // Six children times 12 keys makes 72 entries; child 2's key 5 holds "205".
  constexpr int kChildren = 6, kKeys = 12;
  // Each child writes its own section at the same time as the others; a writer that replaced the
  // file from a stale copy would drop entries, and the count below would fall short.
  EXPECT_EQ(test::RunInChildren(kChildren, [](int c) {
              for (int k = 0; k < kKeys; ++k)
                SaveSetting("VA3", "P" + std::to_string(c), "K" + std::to_string(k), std::to_string(c * 100 + k));
            }),
            0);
  EXPECT_EQ(ListSettings(false).size(), static_cast<size_t>(kChildren * kKeys));
  for (int c = 0; c < kChildren; ++c)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(GetSetting("va3", "p" + std::to_string(c), "k" + std::to_string(k)), std::to_string(c * 100 + k));
}

// ---- backup and restore ----

class BackupTest : public SettingsStoreTest {
 protected:
  void SetUp() override {
    SettingsStoreTest::SetUp();
    SaveSetting("VA3", "IP", "InvE_Dir", "D:\\發票");
    SaveSetting("VA3", "DIDiraRAZ", "chkPassiveMode", "1");
    SaveSetting("ID_KIT", "ADOCntStr", "A1", "Provider=SQLite;Data Source=x");
    SaveSetting("DIDiraRAZ", "FTP", "FtpHostIP", "10.0.0.1");
    SaveSetting("ZO35", "Form", "Left", "120");
    SaveSetting("POS", "Drawer", "Port", "COM1");
  }
  std::string backup = dir / "settings.bak";
};

TEST_F(BackupTest, WritesAnsiLinesWithoutIdKitInAPrivateFile) {
  // One app,section,key,value line per entry in listing order, ended by CRLF and encoded in the
  // ANSI code page; ID_KIT's line is absent.
  ASSERT_TRUE(bmRegistry_GetCurrentKeyToFile(backup));
  EXPECT_EQ(ReadAll(backup),
            "VA3,IP,InvE_Dir,D:\\\xB5o\xB2\xBC\r\n"
            "VA3,DIDiraRAZ,chkPassiveMode,1\r\n"
            "DIDiraRAZ,FTP,FtpHostIP,10.0.0.1\r\n"
            "ZO35,Form,Left,120\r\n"
            "POS,Drawer,Port,COM1\r\n");
  // Only the owner may read or write the file.
  struct stat st{};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the backup holds the FTP password";
}

TEST_F(BackupTest, NothingToWriteGivesFalseAndLeavesNoFile) {
  for (const char* app : {"VA3", "DIDiraRAZ", "ZO35", "POS"}) DeleteSetting(app);
  // Once the other four applications are deleted only ID_KIT remains, which backups skip, so the
  // call finds nothing to write and leaves no error entry.
  EXPECT_FALSE(bmRegistry_GetCurrentKeyToFile(backup)) << "only ID_KIT left";
  EXPECT_FALSE(FileExists(backup));
  EXPECT_FALSE(FileExists(gErrFile)) << "not an error";
}

TEST_F(BackupTest, UnwritableTargetIsLoggedSilently) {
  // The missing folders are not created; the failure is written to the error file under the
  // routine's name and shows no box.
  EXPECT_FALSE(bmRegistry_GetCurrentKeyToFile(dir / "no/such/folder/b.txt"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_NE(FromAnsi(ReadAll(gErrFile)).find("處理程序: (bmRegistry_GetCurrentKeyToFile)"), std::string::npos);
}

TEST_F(BackupTest, RestoreReplacesTheThreeApplicationsAndKeepsTheRest) {
  // Changes made after the backup: the new keys in restored applications must vanish, ID_KIT and
  // Other must stay, and POS must return to its backed-up value.
  ASSERT_TRUE(bmRegistry_GetCurrentKeyToFile(backup));
  SaveSetting("VA3", "IP", "InvE_Dir", "changed");
  SaveSetting("VA3", "IP", "Extra", "gone after restore");
  SaveSetting("ZO35", "NewSection", "k", "gone after restore");
  SaveSetting("DIDiraRAZ", "FTP", "FtpPassword", "gone after restore");
  SaveSetting("ID_KIT", "ADOCntStr", "A2", "kept: never in a backup, never deleted");
  SaveSetting("POS", "Drawer", "Port", "COM2");
  SaveSetting("Other", "S", "k", "kept");

  ASSERT_TRUE(bmRegistry_LoadRegistry(backup));
  // VA3, DIDiraRAZ and ZO35 are deleted and written anew, so they move to the end; POS is
  // overwritten in place and keeps its place before Other, and ID_KIT's A1 and A2 are untouched.
  EXPECT_EQ(Listed(true), (Lines{"ID_KIT|ADOCntStr|A1|Provider=SQLite;Data Source=x",
                                "ID_KIT|ADOCntStr|A2|kept: never in a backup, never deleted",
                                "POS|Drawer|Port|COM1", "Other|S|k|kept",
                                "VA3|IP|InvE_Dir|D:\\發票", "VA3|DIDiraRAZ|chkPassiveMode|1",
                                "DIDiraRAZ|FTP|FtpHostIP|10.0.0.1", "ZO35|Form|Left|120"}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(BackupTest, RestoreLineForms) {
  // DIDiraRAZ has no line in this file, so the restore removes it entirely, while POS, which the
  // restore does not delete, keeps its seeded value.
  WriteAll(backup,
           "VA3,IP,Pair,a,b\r\n"       // a value with a comma keeps its first part
           "VA3,IP,NoValue\r\n"        // no value field: empty
           "\r\n"                      // blank lines carry nothing
           "vA3,ip,pair,second\n"      // a later line wins; LF alone ends a line too
           "ZO35,S,K,\xA4\xA4\xA4\xE5"  // CP950, no final line end
  );
  ASSERT_TRUE(bmRegistry_LoadRegistry(backup));
  // pair follows NoValue because the later line rewrote the key at the end of its section.
  EXPECT_EQ(Listed(), (Lines{"POS|Drawer|Port|COM1", "VA3|IP|NoValue|", "VA3|IP|pair|second", "ZO35|S|K|中文"}))
      << "a deleted and rewritten key takes the spelling of the file, its section keeps its own";
}

TEST_F(BackupTest, RestoreOfAMissingFileShowsTheNameAndChangesNothing) {
  const std::string before = ReadAll(file);
  const std::string missing = dir / "none.bak";
  EXPECT_FALSE(bmRegistry_LoadRegistry(missing));
  EXPECT_EQ(gMsg, "File Not Found:" + missing);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, gMsg);
  EXPECT_EQ(ui.boxes[0].style, vbOKOnly);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_FALSE(bmRegistry_LoadRegistry(dir.path())) << "a folder is not a file";
}

TEST_F(BackupTest, ABadLineRefusesTheWholeRestoreAndLosesNothing) {
  const std::string before = ReadAll(file);
  for (std::string bad : {"VA3,IP,K,v\r\nVA3,IP\r\nZO35,S,K,v\r\n", "VA3,IP,K,v\r\n,IP,K,v\r\n"}) {
    ui.boxes.clear();
    WriteAll(backup, bad);
    EXPECT_FALSE(bmRegistry_LoadRegistry(backup));
    EXPECT_EQ(ReadAll(file), before) << "VA3 was not deleted half way";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("bmRegistry_LoadRegistry"), std::string::npos);
    EXPECT_NE(ui.boxes[0].text.find("Line 2 of " + backup), std::string::npos) << ui.boxes[0].text;
    EXPECT_NE(ui.boxes[0].text.find("Nothing was restored"), std::string::npos);
  }
  // Each refusal is also written to the error file under the routine's name.
  EXPECT_NE(FromAnsi(ReadAll(gErrFile)).find("處理程序: (bmRegistry_LoadRegistry)"), std::string::npos);
}

TEST_F(BackupTest, ABadSettingsFileStopsBackupAndRestoreAndStaysAsItWas) {
  ASSERT_TRUE(bmRegistry_GetCurrentKeyToFile(backup));
  // Cutting the store to its first 60 bytes leaves a file the reader reports as truncated.
  const std::string cut = ReadAll(file).substr(0, 60);
  WriteAll(file, cut);
  EXPECT_FALSE(bmRegistry_LoadRegistry(backup));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("is truncated"), std::string::npos) << ui.boxes[0].text;
  // Backup fails as well and leaves kErrSettingsStore in the error state; neither call rewrites
  // the damaged file.
  EXPECT_FALSE(bmRegistry_GetCurrentKeyToFile(dir / "other.bak"));
  EXPECT_EQ(Err().number, kErrSettingsStore);
  EXPECT_EQ(ReadAll(file), cut);
}

}  // namespace
}  // namespace backroom
