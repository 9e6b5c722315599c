/*
 * Scratch folders, environment overrides, whole-file reads and writes, and running a program with
 * captured output. TempDir and ScopedEnv undo their work in their destructors, and RunProgram
 * builds on TempDir, WriteAll and ReadAll.
 */
#include "tests/support/temp_env.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace backroom::test {

TempDir::TempDir() {
  std::string pattern = "/tmp/backroom-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700, so pattern then
  // holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Whether the variable existed is kept in old_, so the destructor can tell an empty value from
  // an absent one.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream is checked only after writing, so a failure to open and a failure to write both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out,
               std::string* err, const std::optional<std::string>& input) {
  // Output goes to temporary files so that a chatty program never blocks on a full pipe.
  TempDir tmp;
  const std::string outFile = tmp / "out", errFile = tmp / "err", inFile = input ? tmp / "in" : "/dev/null";
  if (input) WriteAll(inFile, *input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
  std::vector<char*> argv;
  // argv[0] is the program path itself; the pointed-to strings stay owned by program and args.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A program that cannot be spawned throws; otherwise the exit status is returned, or -1 when the
  // child died by a signal.
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The files are read only after the child has been reaped, so they hold its complete output.
  if (out) *out = ReadAll(outFile);
  if (err) *err = ReadAll(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace backroom::test
