/*
 * Uploads one local file to the configured FTP server under a remote name. Names that cannot be
 * sent in the ANSI code page are refused first. The server settings are then read and the session
 * is opened, logged in, moved to SendDir and given the file. Each failing step logs its own text
 * and copies it into *message.
 */
#include "ftp/ftp_send.h"

#include "base/codepage.h"
#include "base/error.h"
#include "base/log.h"
#include "ftp/ftp_session.h"

namespace backroom {

bool QDFTPSend(const std::string& localFile, const std::string& remoteName, std::string* message) {
  // Every step ends with return fail(...), so the lambda's result is false and the first failure
  // stops the sequence.
  const auto fail = [&](const std::string& text) {
    WriteLog(text);
    if (message) *message = text;
    return false;
  };
  return Trap("QDFTPSend", Report::Shown, false, [&] {
    // Stored under a name with "?" in it, the file could replace another one on the server.
    if (!FitsAnsi(remoteName)) return fail("檔名無法以Big5傳送:" + remoteName);

    const FtpServer server = ReadFtpServer();
    const std::string sendDir = ReadFtpSetting("SendDir");
    FtpSession session;
    if (!session.IsOpen()) return fail("無法開啟連線");
    // The port is read after the session opens, so a port setting that raises comes out of Trap,
    // not through fail.
    const int port = ReadFtpPort();
    if (!session.Connect(server, port)) return fail("無法登入FTP:" + server.host + "/" + server.user);
    if (!session.ChangeDir(sendDir)) return fail("無法CD到上傳目錄:" + sendDir);
    if (!session.Put(localFile, remoteName)) return fail("無法存取檔案");
    return true;
  });
}

}  // namespace backroom
