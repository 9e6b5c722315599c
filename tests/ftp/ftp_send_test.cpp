/*
 * Tests QDFTPSend, which uploads a local file under a given remote name to a test FTP server,
 * taking the host, user, password, port, folder and passive mode from the settings store. Each
 * fixture builds a temp tree with a server home containing InvE, points the settings store and
 * both logs into it, and saves settings that target a running server. The tests check the bytes
 * that arrive, the commands the server saw, the message out-parameter, and the single run-log line
 * written for each expected failure. They also check the error entry, box and beep for unexpected
 * failures such as a port that overflows.
 */
#include "ftp/ftp_send.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/log.h"
#include "base/settings_store.h"
#include "ftp/ftp_session.h"
#include "tests/support/ftp_server.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

// Bytes that a text-mode transfer would change.
const std::string kPayload = std::string("A1234567890\r\nB\n\x1a\0\xff\r", 17);

class FtpSendTest : public ::testing::Test {
 protected:
  // Creates the folders before the server that serves home, and saves the settings last so they
  // name that server's port.
  FtpSendTest() {
    fs::create_directories(home + "/InvE");
    fs::create_directories(root / "local");
    server = std::make_unique<test::TestFtpServer>(home, ServerOptions());
    gLogFile = root / "run.LOG";
    gErrFile = root / "run.ERR";
    test::SaveFtpSettings(*server);
  }
  ~FtpSendTest() override { ResetGlobals(); }

  static test::TestFtpServer::Options ServerOptions() {
    test::TestFtpServer::Options o;
    o.password = kPassword;
    // Makes the server refuse stores of names that start with "refused", which the "store refused"
    // case relies on.
    o.refuse = "^refused";
    return o;
  }

  // Writes the bytes to root/local/name and returns that path.
  std::string Local(const std::string& name, const std::string& bytes = kPayload) {
    const std::string path = root / ("local/" + name);
    WriteAll(path, bytes);
    return path;
  }
  std::string RunLog() const { return FromAnsi(ReadAll(gLogFile)); }
  std::string ErrLog() const { return FromAnsi(ReadAll(gErrFile)); }

  // The run log holds exactly one line with this text.
  void ExpectOneLogLine(const std::string& text) const {
    const std::string log = RunLog();
    // The prefix is 23 characters: a 19-character "YYYY-MM-DD HH:MM:SS" stamp plus " => ".
    // Everything after it must be the text and one CR LF, so a second line fails the comparison.
    ASSERT_GE(log.size(), 23u) << log;
    EXPECT_TRUE(std::regex_match(log.substr(0, 23), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d => )")))
        << log;
    EXPECT_EQ(log.substr(23), text + "\r\n");
  }

  // The run log is checked never to contain this password.
  static constexpr const char* kPassword = "pa55-w0rd";
  test::TempDir root;
  // Members are built in declaration order, so root exists before these environment variables and
  // home are derived from it.
  test::ScopedEnv settingsEnv{"BACKROOM_SETTINGS", root / "settings"};
  test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", root.path()};
  test::ScriptedUi ui;
  std::string home = root / "home";
  std::unique_ptr<test::TestFtpServer> server;
};

TEST_F(FtpSendTest, StoresTheFileBinaryInSendDirAndLeavesEverythingElseAlone) {
  const std::string local = Local("A0001.txt");
  std::string message = "before";
  // On success, the message keeps its old value, neither log file is created and the local file is
  // unchanged. The transfer is binary into InvE over one connection per call.
  ASSERT_TRUE(QDFTPSend(local, "A0001.txt", &message));
  EXPECT_EQ(ReadAll(home + "/InvE/A0001.txt"), kPayload);
  EXPECT_EQ(ReadAll(local), kPayload);
  EXPECT_EQ(message, "before");
  EXPECT_FALSE(fs::exists(gLogFile));
  EXPECT_FALSE(fs::exists(gErrFile));
  EXPECT_TRUE(server->Received("CWD InvE"));
  EXPECT_TRUE(server->Received("TYPE I"));
  EXPECT_EQ(server->Connections(), 1);

  // A second upload replaces the first on a fresh connection.
  ASSERT_TRUE(QDFTPSend(Local("A0001.txt", "new"), "A0001.txt"));
  EXPECT_EQ(ReadAll(home + "/InvE/A0001.txt"), "new");
  EXPECT_EQ(server->Connections(), 2);
}

// Only an exact "Y" gives passive mode. Lower case, empty, "N" and a trailing blank all give
// active mode.
TEST_F(FtpSendTest, PassiveOnlyForExactlyUpperCaseY) {
  const struct {
    const char* setting;
    bool passive;
  } cases[] = {{"Y", true}, {"y", false}, {"", false}, {"N", false}, {"Y ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // Gives each case its own server, so Received reports only that case's commands.
    test::TestFtpServer own(home, ServerOptions());
    test::SaveFtpSettings(own);
    SaveSetting("VA3", "DIDiraRAZ", "chkPassiveMode", c.setting);
    ASSERT_TRUE(QDFTPSend(Local("m.txt"), "m.txt"));
    const bool sawPassive = own.Received("EPSV") || own.Received("PASV");
    const bool sawActive = own.Received("EPRT") || own.Received("PORT");
    EXPECT_EQ(sawPassive, c.passive);
    EXPECT_EQ(sawActive, !c.passive);
  }
}

TEST_F(FtpSendTest, ChineseNameArrivesAsCp950Bytes) {
  const std::string name = "電子發票A.txt";
  ASSERT_TRUE(QDFTPSend(Local(name), name));
  // Builds the server path with ToAnsi, so the file is found only if the name arrived as those
  // bytes.
  const std::string onServer = home + "/InvE/" + ToAnsi(name);
  EXPECT_EQ(ToAnsi(name), "\xb9\x71\xa4\x6c\xb5\x6f\xb2\xbc" "A.txt");
  EXPECT_EQ(ReadAll(onServer), kPayload);
}

TEST_F(FtpSendTest, NameThatCp950CannotHoldIsRefusedBeforeConnecting) {
  // An emoji and an invalid UTF-8 byte cannot be converted. The call fails with the fixed message
  // prefix before any connection, and no error entry is written.
  for (const std::string& name : {std::string("emoji\xf0\x9f\x98\x80.txt"), std::string("bad\xff.txt")}) {
    std::string message;
    EXPECT_FALSE(QDFTPSend(Local("x.txt"), name, &message));
    EXPECT_TRUE(message.starts_with("檔名無法以Big5傳送:")) << message;
  }
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_FALSE(fs::exists(gErrFile));
  EXPECT_TRUE(fs::is_empty(home + "/InvE"));
}

TEST_F(FtpSendTest, EachFailingStepLogsItsOwnTextOnce) {
  const struct {
    const char* what;
    const char* key;    // setting changed for the case ("" for none)
    const char* value;
    const char* localName;  // "" for a file that does not exist
    const char* expected;
  } cases[] = {
      {"wrong password", "FtpPassword", "wrong", "a.txt", "無法登入FTP:127.0.0.1/store"},
      {"unknown user", "FtpUserName", "nobody", "a.txt", "無法登入FTP:127.0.0.1/nobody"},
      {"no server", "FtpHostIP", "127.0.0.2", "a.txt", "無法登入FTP:127.0.0.2/store"},
      {"missing remote folder", "SendDir", "NoSuch", "a.txt", "無法CD到上傳目錄:NoSuch"},
      {"folder with a line break", "SendDir", "InvE\r\nDELE x", "a.txt", "無法CD到上傳目錄:InvE\r\nDELE x"},
      {"missing local file", "", "", "", "無法存取檔案"},
      {"store refused", "", "", "refused.txt", "無法存取檔案"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh server and settings, then changes one key. The run log is removed
    // first so only this case's line is checked.
    test::TestFtpServer own(home, ServerOptions());
    test::SaveFtpSettings(own);
    if (*c.key) SaveSetting("DIDIRARAZ", "FTP", c.key, c.value);
    fs::remove(gLogFile);
    // An empty localName means a path that is never created.
    const std::string local = *c.localName ? Local(c.localName) : root / "local/absent.txt";
    std::string message = "before";
    EXPECT_FALSE(QDFTPSend(local, *c.localName ? c.localName : "absent.txt", &message));
    EXPECT_EQ(message, c.expected);
    ExpectOneLogLine(c.expected);
    EXPECT_FALSE(fs::exists(gErrFile));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(RunLog().find(kPassword), std::string::npos);
    // STOR reaches the server only in the refused case; every other failure ends before the store.
    EXPECT_EQ(own.Received("STOR"), std::string(c.localName) == "refused.txt");
    EXPECT_FALSE(own.Received("DELE"));
    if (*c.localName) {
      EXPECT_EQ(ReadAll(local), kPayload);
    }
  }
  EXPECT_TRUE(fs::is_empty(home + "/InvE"));
}

// The login and the change of folder happen before the local file is opened, so a missing file is
// reported only after both.
TEST_F(FtpSendTest, MissingLocalFileStillLogsInAndChangesFolderFirst) {
  EXPECT_FALSE(QDFTPSend(root / "local/absent.txt", "absent.txt"));
  EXPECT_TRUE(server->Received("PASS"));
  EXPECT_TRUE(server->Received("CWD InvE"));
  EXPECT_FALSE(server->Received("STOR"));
  ExpectOneLogLine("無法存取檔案");
}

TEST_F(FtpSendTest, SendDirIsSentAsItIsRelativeOrAbsolute) {
  fs::create_directories(home + "/x/y");
  // An empty SendDir is still sent; this server takes it as the log-in folder.
  for (const char* dir : {"/x", "x/y", "/x/y", ""}) {
    SCOPED_TRACE(dir);
    test::TestFtpServer own(home, ServerOptions());
    test::SaveFtpSettings(own, dir);
    ASSERT_TRUE(QDFTPSend(Local("d.txt"), "d.txt"));
    EXPECT_TRUE(own.Received(std::string("CWD ") + dir));
    EXPECT_FALSE(own.Received("CWD /"));  // never back to the log-in folder before the store
    EXPECT_TRUE(own.Received("STOR d.txt"));
    // For example, "/x" gives home + "/x/d.txt", "x/y" gives home + "/x/y/d.txt" and "" gives home
    // + "/d.txt".
    EXPECT_EQ(ReadAll(home + (dir[0] == '/' || !*dir ? "" : "/") + dir + "/d.txt"), kPayload);
  }
}

// Uses the leading decimal digits after any blanks, and gives 21 when that number is zero or
// absent. So "21.4" gives 21, "0x50" reads 0 and gives 21, and "-0" gives 21.
TEST(FtpPortFromSettingTest, LeadingNumberZeroGives21) {
  const struct {
    const char* text;
    int port;
  } cases[] = {{"", 21},       {"0", 21},        {"abc", 21},     {"2121", 2121},
               {"2121x", 2121}, {" 2121", 2121}, {"21.4", 21},    {"32767", 32767},
               {"1", 1},        {"0x50", 21},    {"-0", 21}};
  for (const auto& c : cases) EXPECT_EQ(FtpPortFromSetting(c.text), c.port) << c.text;
}

// Any value above 32767 raises a Failure numbered kErrOverflow, and "-1" raises a Failure as well.
TEST(FtpPortFromSettingTest, PortsOutsideSixteenBitsRaise) {
  for (const char* text : {"32768", "40000", "65536", "99999999"}) {
    try {
      FtpPortFromSetting(text);
      ADD_FAILURE() << text;
    } catch (const Failure& e) {
      EXPECT_EQ(e.number(), kErrOverflow) << text;
    }
  }
  EXPECT_THROW(FtpPortFromSetting("-1"), Failure);
}

// The overflow is not logged as a run-log line. Instead it becomes an error entry under QDFTPSend
// with code 6, one box and one beep. The message is left as is and no connection is made.
TEST_F(FtpSendTest, PortAboveSixteenBitsIsAnUnexpectedErrorNamedQDFTPSend) {
  SaveSetting("DIDIRARAZ", "FTP", "FtpPort", "40000");
  std::string message = "before";
  EXPECT_FALSE(QDFTPSend(Local("p.txt"), "p.txt", &message));
  EXPECT_EQ(message, "before");
  EXPECT_FALSE(fs::exists(gLogFile));
  const std::string entry = ErrLog();
  EXPECT_NE(entry.find("處理程序: (QDFTPSend)\r\n執行錯誤, 代碼:  6\r\n訊息: \r\n     Overflow\r\n\r\n"),
            std::string::npos)
      << entry;
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(FtpSendTest, PortWithTrailingTextUsesItsLeadingNumber) {
  // Text after the port number is ignored, so the leading number still reaches the server.
  SaveSetting("DIDIRARAZ", "FTP", "FtpPort", std::to_string(server->port()) + "x");
  EXPECT_TRUE(QDFTPSend(Local("q.txt"), "q.txt"));
}

TEST_F(FtpSendTest, UnreadableSettingsAreAnErrorEntryAndTheFileIsLeftAlone) {
  const std::string garbage = "this is not a settings file\n\x01\x02";
  // The settings store is pointed at this file. When it cannot be read, QDFTPSend writes an error
  // entry under its name, leaves the file's bytes as they were and makes no connection.
  WriteAll(root / "settings", garbage);
  std::string message = "before";
  EXPECT_FALSE(QDFTPSend(Local("s.txt"), "s.txt", &message));
  EXPECT_EQ(message, "before");
  EXPECT_NE(ErrLog().find("處理程序: (QDFTPSend)"), std::string::npos);
  EXPECT_EQ(ReadAll(root / "settings"), garbage);
  EXPECT_EQ(server->Connections(), 0);
}

}  // namespace
}  // namespace backroom
