#pragma once
// The FTP connection sequence shared by every transfer: the server settings, then one connection
// whose steps (log-in, change of folder, transfer) run one at a time so that each step's failure
// can be told apart. Names and paths are UTF-8 here and CP950 bytes on the wire.
#include <memory>
#include <string>

namespace backroom {

// The server settings of the store, read from the settings store.
struct FtpServer {
  bool passive = false;  // VA3/DIDiraRAZ/chkPassiveMode is exactly "Y"
  std::string host;
  std::string user;
  std::string password;
};

// Reads chkPassiveMode, FtpHostIP, FtpUserName and FtpPassword, in that order.
FtpServer ReadFtpServer();
// One of the DIDIRARAZ/FTP texts (SendDir, GetDir, ...), default "".
std::string ReadFtpSetting(const std::string& key);
// The port of DIDIRARAZ/FTP/FtpPort (see FtpPortFromSetting).
int ReadFtpPort();
// The leading number of the text, 21 when it is 0. The port is a 16-bit signed number: above
// 32767 raises Failure(kErrOverflow); a negative number is no port and raises kErrInvalidCall.
int FtpPortFromSetting(const std::string& text);

// One FTP connection. Each step returns false on failure and leaves the connection usable for
// closing only; the destructor closes whatever was opened.
class FtpSession {
 public:
  FtpSession();
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // False when no transfer handle could be made (the session cannot be opened).
  bool IsOpen() const;
  // Connects and logs in. False when the server cannot be reached or refuses the log-in.
  bool Connect(const FtpServer& server, int port);
  // Changes the remote current folder (also to ""), relative to the current one unless it
  // starts with "/". False when the server refuses.
  bool ChangeDir(const std::string& dir);
  // Stores the local file under remoteName in the current remote folder, binary. False when the
  // local file cannot be read or the server refuses the store.
  bool Put(const std::string& localFile, const std::string& remoteName);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace backroom
