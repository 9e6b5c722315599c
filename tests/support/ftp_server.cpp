/*
 * Starts the Python FTP test server as a child process, learns its port from the first line the
 * child writes to standard output, and reads the server's command log back for assertions. The log
 * and the child's standard error live in the object's temporary folder. Commands, Connections and
 * Received all read that log again on each call. SaveFtpSettings writes the store's FTP settings
 * so that code under test connects to this server.
 */
#include "tests/support/ftp_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/settings_store.h"

extern char** environ;

namespace backroom::test {

TestFtpServer::TestFtpServer(const std::string& home) : TestFtpServer(home, Options{}) {}

TestFtpServer::TestFtpServer(const std::string& home, const Options& options) : options_(options) {
  const std::string script = std::string(BACKROOM_SOURCE_DIR) + "/tests/support/ftp_server.py";
  std::vector<std::string> args = {"/usr/bin/python3", script,          "--home",
                                   home,               "--user",        options_.user,
                                   "--password",       options_.password, "--log",
                                   dir_ / "commands"};
  if (!options_.refuse.empty()) args.insert(args.end(), {"--refuse", options_.refuse});
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must outlive the posix_spawn call below.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child except the write end that is duplicated onto
  // its standard output, since dup2 clears the flag on the copy.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string errFile = dir_ / "stderr";
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the FTP server");
  }
  // The first line is the port, written once the server listens.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  // An empty line, as when the child died before listening, gives port 0, which kills and reaps
  // the child and throws with its error output.
  port_ = line.empty() ? 0 : std::stoi(line);
  if (port_ <= 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the FTP server did not start: " + ReadAll(errFile));
  }
}

TestFtpServer::~TestFtpServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // waitpid is retried when a signal interrupts it, so an interruption does not leave the child
  // unreaped.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> TestFtpServer::Commands() const {
  const std::string text = ReadAll(dir_ / "commands");
  std::vector<std::string> lines;
  // A last line without a newline is still kept, and a trailing newline adds no empty line.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

int TestFtpServer::Connections() const {
  int n = 0;
  for (const auto& line : Commands()) n += line == "CONNECT";
  return n;
}

bool TestFtpServer::Received(const std::string& verb) const {
  for (const auto& line : Commands())
    if (line == verb || line.starts_with(verb + " ")) return true;
  return false;
}

void SaveFtpSettings(const TestFtpServer& server, const std::string& sendDir) {
  SaveSetting("VA3", "DIDiraRAZ", "chkPassiveMode", "Y");
  SaveSetting("DIDIRARAZ", "FTP", "FtpHostIP", "127.0.0.1");
  SaveSetting("DIDIRARAZ", "FTP", "FtpUserName", server.options().user);
  SaveSetting("DIDIRARAZ", "FTP", "FtpPassword", server.options().password);
  SaveSetting("DIDIRARAZ", "FTP", "FtpPort", std::to_string(server.port()));
  SaveSetting("DIDiraRAZ", "FTP", "SendDir", sendDir);
}

}  // namespace backroom::test
