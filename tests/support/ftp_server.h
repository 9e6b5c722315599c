#pragma once
// A real FTP server (pyftpdlib) on a free loopback port for the life of the object.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_env.h"

namespace backroom::test {

class TestFtpServer {
 public:
  struct Options {
    std::string user = "store";
    std::string password = "secret";
    std::string refuse;  // a STOR whose file name matches this regular expression gets 550
  };
  // Serves home (which must exist) to the one user of the options.
  explicit TestFtpServer(const std::string& home);
  TestFtpServer(const std::string& home, const Options& options);
  ~TestFtpServer();
  TestFtpServer(const TestFtpServer&) = delete;
  TestFtpServer& operator=(const TestFtpServer&) = delete;

  int port() const { return port_; }
  const Options& options() const { return options_; }
  // Every connection ("CONNECT") and command the server received, in order, as the raw bytes
  // of the wire (the password masked).
  std::vector<std::string> Commands() const;
  int Connections() const;
  // Whether a command of the given verb (e.g. "PORT") was received.
  bool Received(const std::string& verb) const;

 private:
  Options options_;
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Points the store's FTP settings (passive mode, loopback host, the server's user, password and
// port, SendDir) at the server.
void SaveFtpSettings(const TestFtpServer& server, const std::string& sendDir = "InvE");

}  // namespace backroom::test
