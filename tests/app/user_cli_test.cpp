// `backroom user passwd`, run as the built program on an SQLite store database; the password comes from
// a file on standard input or from a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "base/bytes.h"
#include "base/global_settings.h"
#include "tests/support/cli.h"
#include "tests/support/db_fixture.h"

namespace backroom {
namespace {

using test::CliOutcome;

// The store holds two users of group G1 with known old passwords. gINIFile points at
// DAT/IDPARAM.INI next to the built program's folder, so EncodePassword in the test uses the same
// cipher key as the program. TearDown resets the globals so this path does not carry into other
// tests.
class UserCliTest : public test::BackroomCliTest {
 protected:
  void SetUp() override {
    BackroomCliTest::SetUp();
    store.CreateStoreSchema();
    auto cnn = store.Open();
    cnn->Execute("INSERT INTO ID_USER (GrpID, UserID, UserPwd) VALUES ('G1', 'U01', 'OLD1')");
    cnn->Execute("INSERT INTO ID_USER (GrpID, UserID, UserPwd) VALUES ('G1', 'U02', 'OLD2')");
    // The program's own settings file names the cipher key.
    gINIFile = BACKROOM_EXE_DIR "/../DAT/IDPARAM.INI";
  }
  void TearDown() override { ResetGlobals(); }

  // Runs backroom with stdin read from a file holding `input`.
  CliOutcome Passwd(const test::TestDatabase& db, const std::string& user, const std::string& input) {
    return Backroom(db, {"user", "passwd", user}, input);
  }
  CliOutcome Passwd(const std::string& user, const std::string& input) { return Passwd(store, user, input); }
  std::string StoredPwd(const std::string& user) {
    // The user ID is bound as a parameter, so IDs that contain quotes are read back as they stand.
    return store.Open()->Execute("SELECT UserPwd FROM ID_USER WHERE UserID = ?", {Value(user)})["UserPwd"].ToText();
  }

  test::TestDatabase store{test::Backend::Sqlite};
};

TEST_F(UserCliTest, SetsTheFirstLineAsTheEncipheredPassword) {
  // Only the first line is taken, with its CR LF removed; the blank, the quote and the Chinese
  // characters are kept.
  CliOutcome r = Passwd("U01", "新 pw'1\r\nsecond line\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "") << "no prompt when standard input is no terminal";
  EXPECT_EQ(StoredPwd("U01"), EncodePassword("新 pw'1"));
  EXPECT_EQ(StoredPwd("U02"), "OLD2");

  // A last line with no line end still counts as the password.
  ASSERT_EQ(Passwd("U02", "last line without end").status, 0);
  EXPECT_EQ(StoredPwd("U02"), EncodePassword("last line without end"));
}

// An unknown ID gives status 1, including an ID that contains SQL text, which is matched as a
// plain name. Empty input or an empty first line gives status 2. No stored password changes in any
// case.
TEST_F(UserCliTest, BadInputChangesNothing) {
  struct Case {
    const char* user;
    const char* input;
    int status;
    const char* err;
  } cases[] = {
      {"NOBODY", "pw\n", 1, "backroom: no user NOBODY\n"},
      {"U01' OR '1'='1", "pw\n", 1, "backroom: no user U01' OR '1'='1\n"},
      {"U01", "", 2, "backroom: no password given; the password of U01 is unchanged\n"},
      {"U01", "\n", 2, "backroom: no password given; the password of U01 is unchanged\n"},
  };
  for (const Case& c : cases) {
    CliOutcome r = Passwd(c.user, c.input);
    EXPECT_EQ(r.status, c.status) << c.user << " " << c.input;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(StoredPwd("U01"), "OLD1");
  EXPECT_EQ(StoredPwd("U02"), "OLD2");

  EXPECT_NE(Backroom(store, {"user", "passwd"}).status, 0)
      << "the user ID is required";
}

// A database without an ID_USER table gives status 2 and an error naming the table, not the "no
// user" message.
TEST_F(UserCliTest, DatabaseErrorsAreNotMistakenForAMissingUser) {
  test::TestDatabase bare(test::Backend::Sqlite);  // no tables
  CliOutcome r = Passwd(bare, "U01", "pw\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ID_USER"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no user"), std::string::npos) << r.err;
}

// On a terminal the prompt is shown and the typing is not echoed back.
TEST_F(UserCliTest, TerminalInputIsNotEchoed) {
  const std::string connect = store.ConnectionString();
  int master = -1;
  // forkpty gives the child a pseudo-terminal as its standard input and output, and master is the
  // test's end of it.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), "--connect", connect.c_str(), "user", "passwd", "U01",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  bool typed = false, ended = false;
  // The loop polls every 100 ms for up to 60 seconds. It writes the password once the prompt
  // appears and collects everything the terminal shows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!typed && seen.find("New password for U01: ") != std::string::npos) {
      const std::string line = "tty-s3cret\n";
      ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      typed = true;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(master, buf, sizeof buf);
    // A read of zero or less means the program has closed its side of the terminal.
    if (n <= 0) {
      ended = true;  // EIO once the program has closed the terminal
      break;
    }
    seen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  if (!ended) ::kill(pid, SIGKILL);  // still waiting for input: never leave it behind
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(typed) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // The typed password must never appear in what the terminal sent back, which shows echo was off.
  EXPECT_EQ(seen.find("tty-s3cret"), std::string::npos) << seen;
  EXPECT_EQ(StoredPwd("U01"), EncodePassword("tty-s3cret"));
}

}  // namespace
}  // namespace backroom
