// The program backroom-upload, run as a separate process from a fake installation
// (ROOT/EXE, ROOT/DAT, ROOT/LOG) against a real FTP server.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/settings_store.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

// Builds a fake installation in a temporary root: EXE holds a copy of the built backroom-upload,
// DAT holds the packaged IDPARAM.INI, LOG receives the run logs, and ftp/InvE is where the server
// stores uploads. Environment variables point the settings file at root/settings and the runtime
// folder at a private temporary folder.
class UploadRunTest : public ::testing::Test {
 protected:
  UploadRunTest() {
    for (const char* dir : {"EXE", "DAT", "LOG", "ftp/InvE"}) fs::create_directories(root / dir);
    // A copy, not a link: the program finds DAT and LOG beside the folder its file is in.
    fs::copy_file(std::string(BACKROOM_EXE_DIR) + "/backroom-upload", exe);
    fs::copy_file(std::string(BACKROOM_SOURCE_DIR) + "/packaging/IDPARAM.INI", root / "DAT/IDPARAM.INI");
  }

  // refuse is passed to the test server as Options.refuse; with "^B" the first test expects only
  // B.txt to fail. SaveFtpSettings then writes the server's details into the settings under
  // "Other".
  void StartServer(const std::string& refuse = "") {
    test::TestFtpServer::Options options;
    options.refuse = refuse;
    server = std::make_unique<test::TestFtpServer>(home, options);
    test::SaveFtpSettings(*server, "Other");
  }
  // InvE_Dir with its ADD folder holding the given files.
  void MakeAdd(const std::vector<std::string>& files) {
    fs::create_directories(add);
    for (const auto& name : files) WriteAll(add + "/" + name, "content of " + name + "\r\n");
    SaveSetting("VA3", "IP", "InvE_Dir", inve);
  }

  // Runs the program; with withoutFileRights as root, it runs without the power to ignore
  // file modes, so that a mode of 000 means what it says.
  int Run(const std::vector<std::string>& args = {}, bool withoutFileRights = false) {
    std::vector<std::string> all = args;
    std::string program = exe;
    // When run as root, setpriv removes the two capabilities that bypass file modes from both the
    // inherited and the bounding set. It then runs exe with the original arguments. An ordinary
    // user already obeys file modes, so the program is run directly.
    if (withoutFileRights && geteuid() == 0) {
      const char* caps = "-dac_override,-dac_read_search";
      all.insert(all.begin(), {std::string("--inh-caps=") + caps, std::string("--bounding-set=") + caps, exe});
      program = "/usr/bin/setpriv";
    }
    // Standard error is captured into stderrText so that each test can check it is empty.
    return test::RunProgram(program, all, nullptr, &stderrText);
  }

  // The texts of the run-log lines, each line checked for its time stamp and CR LF.
  std::vector<std::string> LogTexts() const {
    // The log is read back through FromAnsi so that the Chinese texts can be compared as UTF-8.
    const std::string log = FromAnsi(ReadAll(root / "LOG/backroom-upload.LOG"));
    std::vector<std::string> texts;
    // The prefix is 23 bytes, "YYYY-MM-DD HH:MM:SS => ": 10 for the date, 1 for the blank, 8 for
    // the time and 4 for " => ".
    const std::regex prefix(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d => )");
    for (size_t pos = 0; pos < log.size();) {
      size_t end = log.find("\r\n", pos);
      EXPECT_NE(end, std::string::npos) << "line without CR LF: " << log.substr(pos);
      // A line without CR LF is already a failure, but the rest is still taken as the last line so
      // that the loop ends.
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(pos, end - pos);
      EXPECT_TRUE(line.size() >= 23 && std::regex_match(line.substr(0, 23), prefix)) << line;
      // A line shorter than the prefix is kept whole, so the mismatch shows in the later
      // comparison.
      texts.push_back(line.size() >= 23 ? line.substr(23) : line);
      pos = end + 2;
    }
    return texts;
  }
  std::string ErrLog() const { return FromAnsi(ReadAll(root / "LOG/backroom-upload.ERR")); }

  // The *.txt names of ADD in the order the folder lists them.
  std::vector<std::string> ListingOrder() const {
    std::vector<std::string> names;
    DIR* d = opendir(add.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
      std::string n = e->d_name;
      if (n.size() > 4 && n[0] != '.' && fs::is_regular_file(add + "/" + n) &&
          (n.ends_with(".txt") || n.ends_with(".TXT") || n.ends_with(".Txt")))
        names.push_back(n);
    }
    if (d) closedir(d);
    return names;
  }

  test::TempDir root;
  test::TempDir runtime;
  // The program reads and writes its settings in root/settings for the whole test.
  test::ScopedEnv settingsEnv{"BACKROOM_SETTINGS", root / "settings"};
  // The lock file backroom-upload.lock is placed in this runtime folder.
  test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
  std::string exe = root / "EXE/backroom-upload";
  std::string home = root / "ftp";
  std::string inve = root / "InvE";
  std::string add = inve + "/ADD";
  std::unique_ptr<test::TestFtpServer> server;
  std::string stderrText;
};

TEST_F(UploadRunTest, UploadsEveryTxtFileInListingOrderAndKeepsThem) {
  StartServer("^B");
  const std::string chinese = "發票0001.txt";
  MakeAdd({"A.txt", "B.txt", "C.TXT", chinese, "notes.doc", "a.txt.bak", ".hidden.txt"});
  // A folder whose name ends in .txt must be skipped and must not be uploaded.
  fs::create_directories(add + "/folder.txt");

  ASSERT_EQ(Run(), 0) << stderrText;

  std::vector<std::string> expected;
  for (const auto& name : ListingOrder()) {
    if (name == "B.txt") {
      expected.push_back("無法存取檔案");
      expected.push_back("上傳失敗.B.txt");
    } else {
      expected.push_back("上傳OK." + name);
    }
  }
  // Four names qualify (A.txt, B.txt, C.TXT and the Chinese name), and B.txt adds two lines, which
  // makes five entries.
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(LogTexts(), expected);
  // SendDir ends up as "InvE", the last folder name of InvE_Dir, and the server copies are found
  // under home/InvE.
  EXPECT_EQ(GetSetting("DIDIRARAZ", "FTP", "SendDir"), "InvE");
  EXPECT_EQ(server->Connections(), 4);  // one connection per file
  // Every source file stays in ADD after the run, including the refused file and the file that is
  // not .txt.
  for (const std::string name : {"A.txt", "B.txt", "C.TXT", chinese.c_str(), "notes.doc"})
    EXPECT_EQ(ReadAll(add + "/" + name), "content of " + name + "\r\n") << name;
  EXPECT_EQ(ReadAll(home + "/InvE/A.txt"), "content of A.txt\r\n");
  // On the server, the Chinese name is stored in the code page's bytes, while the content bytes
  // arrive as they were written.
  EXPECT_EQ(ReadAll(home + "/InvE/" + ToAnsi(chinese)), "content of " + chinese + "\r\n");
  EXPECT_FALSE(fs::exists(home + "/InvE/B.txt"));
  EXPECT_FALSE(fs::exists(root / "LOG/backroom-upload.ERR"));
  EXPECT_EQ(stderrText, "");
}

// Each file first logs the login failure and then its own failure line. Every file in LOG is then
// searched for the wrong password text.
TEST_F(UploadRunTest, WrongPasswordFailsEachFileAndNeverShowsThePassword) {
  StartServer();
  MakeAdd({"A.txt"});
  SaveSetting("DIDIRARAZ", "FTP", "FtpPassword", "Wr0ng-Secret");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"無法登入FTP:127.0.0.1/store", "上傳失敗.A.txt"}));
  EXPECT_FALSE(fs::exists(root / "LOG/backroom-upload.ERR"));
  EXPECT_EQ(stderrText, "");
  for (const auto& entry : fs::directory_iterator(root / "LOG"))
    EXPECT_EQ(ReadAll(entry.path()).find("Wr0ng-Secret"), std::string::npos) << entry.path();
}

// Holding an exclusive flock on the lock file makes the program find another copy running. It then
// exits with 0 and writes no log, no settings and makes no connection. LOCK_NB makes the test's
// own lock fail at once instead of waiting.
TEST_F(UploadRunTest, SecondCopyEndsAtOnceAndWritesNothing) {
  StartServer();
  MakeAdd({"A.txt"});
  const std::string settingsBefore = ReadAll(root / "settings");
  const int lock = open((runtime / "backroom-upload.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(Run({"DU"}), 0);
  // Closing the descriptor releases the flock, which the last run below depends on.
  close(lock);

  EXPECT_TRUE(fs::is_empty(root / "LOG"));
  EXPECT_EQ(ReadAll(root / "settings"), settingsBefore);
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_EQ(stderrText, "");

  // Once the first copy is gone the next run works.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"上傳OK.A.txt"});
}

// Neither StartServer nor MakeAdd is called, so InvE_Dir is unset. The arguments are logged first,
// joined by single blanks inside brackets, and no argument line is written when there are no
// arguments.
TEST_F(UploadRunTest, CommandLineIsLoggedAndChangesNothing) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {"未設定電子發票備份路徑:(InvE_Dir)"}},
      {{"DU"}, {"傳入參數:[DU]", "未設定電子發票備份路徑:(InvE_Dir)"}},
      {{"a", "b c", "中文"}, {"傳入參數:[a b c 中文]", "未設定電子發票備份路徑:(InvE_Dir)"}},
  };
  for (const auto& c : cases) {
    // The log is removed between cases, so each comparison sees only one run.
    fs::remove(root / "LOG/backroom-upload.LOG");
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(LogTexts(), c.lines);
  }
  EXPECT_EQ(FindSetting("DIDiraRAZ", "FTP", "SendDir"), std::nullopt);
}

// Only the ADD subfolder is missing; the one log line names its full path.
TEST_F(UploadRunTest, MissingAddFolderEndsTheRunWithoutTouchingSendDir) {
  fs::create_directories(inve);
  SaveSetting("VA3", "IP", "InvE_Dir", inve);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"找不到電子發票備份路徑:" + add});
  EXPECT_EQ(FindSetting("DIDiraRAZ", "FTP", "SendDir"), std::nullopt);
}

// No name qualifies: notes.doc has the wrong extension, .hidden.txt starts with a dot, txt is too
// short, x.txt.old ends wrong, and sub.txt is a folder. SendDir is still set, and nothing is
// logged.
TEST_F(UploadRunTest, AddWithoutTxtFilesSetsSendDirAndConnectsNowhere) {
  StartServer();
  MakeAdd({"notes.doc", ".hidden.txt", "txt", "x.txt.old"});
  fs::create_directories(add + "/sub.txt");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetSetting("DIDIRARAZ", "FTP", "SendDir"), "InvE");
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(UploadRunTest, FilesThatCannotTravelAreLoggedAndTheRunGoesOn) {
  StartServer();
  // The byte \xff makes the name invalid UTF-8. Its log lines show that byte as ?, and an extra
  // line says the name cannot be sent in Big5.
  MakeAdd({"locked.txt", "good.txt", "bad\xff.txt"});
  chmod((add + "/locked.txt").c_str(), 0);

  // Mode 000 on locked.txt only blocks reading if root's file rights are dropped.
  EXPECT_EQ(Run({}, true), 0) << stderrText;

  std::vector<std::string> expected;
  for (const auto& name : ListingOrder()) {
    if (name == "locked.txt") {
      expected.insert(expected.end(), {"無法存取檔案", "上傳失敗.locked.txt"});
    } else if (name == "good.txt") {
      expected.push_back("上傳OK.good.txt");
    } else {
      expected.insert(expected.end(), {"檔名無法以Big5傳送:bad?.txt", "上傳失敗.bad?.txt"});
    }
  }
  EXPECT_EQ(LogTexts(), expected);
  // The mode is restored so the test can read the file and the temporary folder can be removed.
  chmod((add + "/locked.txt").c_str(), 0644);
  EXPECT_EQ(ReadAll(add + "/locked.txt"), "content of locked.txt\r\n");
  EXPECT_EQ(ReadAll(add + "/bad\xff.txt"), "content of bad\xff.txt\r\n");
  EXPECT_EQ(ReadAll(home + "/InvE/good.txt"), "content of good.txt\r\n");
  EXPECT_FALSE(fs::exists(home + "/InvE/locked.txt"));  // no empty file left behind
}

// With mode 000 on ADD the listing fails, so no file is tried. The mode is restored before the
// checks so the read of A.txt and the cleanup work.
TEST_F(UploadRunTest, UnreadableAddFolderIsLoggedAndEndsTheRun) {
  StartServer();
  MakeAdd({"A.txt"});
  chmod(add.c_str(), 0);
  EXPECT_EQ(Run({}, true), 0) << stderrText;
  chmod(add.c_str(), 0755);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"無法讀取電子發票備份路徑:" + add});
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_EQ(ReadAll(add + "/A.txt"), "content of A.txt\r\n");
}

TEST_F(UploadRunTest, GarbageIniStillUploads) {
  StartServer();
  MakeAdd({"A.txt"});
  // The length is passed explicitly because the literal holds a NUL byte, which would otherwise
  // end the string.
  WriteAll(root / "DAT/IDPARAM.INI", std::string("no sections here\r\n=\r\n[\r\n\x00\xff\xfe garbage", 34));
  EXPECT_EQ(Run(), 0) << stderrText;
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"上傳OK.A.txt"});
}

// For each broken settings file the program writes an error entry naming bmQDSaveLocal_Main to the
// ERR log, leaves the settings bytes and A.txt unchanged, and makes no connection. The ERR log is
// removed before each case so only that run's entry is found.
TEST_F(UploadRunTest, SettingsFileThatCannotBeUsedIsAnErrorEntryAndNothingChanges) {
  StartServer();
  MakeAdd({"A.txt"});
  const std::string good = ReadAll(root / "settings");
  const struct {
    const char* what;
    std::string bytes;
    mode_t mode;
  } cases[] = {
      {"not ours", "garbage\x01\x02 not a settings file", 0600},
      {"truncated", good.substr(0, good.size() / 2), 0600},
      {"unreadable", good, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(root / "settings", c.bytes);
    chmod((root / "settings").c_str(), c.mode);
    fs::remove(root / "LOG/backroom-upload.ERR");
    // Run without file rights so that mode 0 stops root as well; the mode is set back to 0600
    // before the file is read again.
    EXPECT_EQ(Run({}, true), 0);
    chmod((root / "settings").c_str(), 0600);
    EXPECT_NE(ErrLog().find("處理程序: (bmQDSaveLocal_Main)\r\n"), std::string::npos) << ErrLog();
    EXPECT_EQ(ReadAll(root / "settings"), c.bytes);
    EXPECT_EQ(ReadAll(add + "/A.txt"), "content of A.txt\r\n");
    EXPECT_EQ(server->Connections(), 0);
    EXPECT_EQ(stderrText, "");
  }
}

}  // namespace
}  // namespace backroom
