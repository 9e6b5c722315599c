/*
 * Tests the routines that start other programs and two helpers that read environment variables. It
 * covers splitting a command line into words, starting and waiting for an exit code or a timeout,
 * starting without waiting, opening files and addresses, finding processes by name, and pausing.
 * Recorder writes a shell script that saves its working folder and arguments to a record file, and
 * WaitForRecord polls for that file, so a test can check what a program it never joins received.
 * CountingUi counts the DoEvents calls made while a wait is in progress.
 */
#include "base/system.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "base/error.h"
#include "base/global_settings.h"
#include "base/paths.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

// The process environment, handed to posix_spawn below.
extern char** environ;

namespace backroom {
namespace {

using Words = std::vector<std::string>;

struct CountingUi : test::ScriptedUi {
  int events = 0;
  void DoEvents() override { ++events; }
};

class SystemTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetGlobals(); ClearErr(); }
  // A shell script that records its working folder and arguments into record (written whole at once).
  std::string Recorder(const std::string& path, const std::string& record) {
    // The record goes to a .tmp file that is then renamed, so the record file only ever appears
    // complete. printf puts | after each argument and prints one | even when there are none, which
    // is why an empty call records a lone |.
    test::WriteAll(path, "#!/bin/sh\n{ pwd; printf '%s|' \"$@\"; } > '" + record + ".tmp'\n/bin/mv '" + record +
                             ".tmp' '" + record + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // What a started recorder wrote; waits for the program it cannot join.
  static std::string WaitForRecord(const std::string& record) {
    // Up to 500 polls of 20 ms, about ten seconds, before reading whatever is there.
    for (int i = 0; i < 500 && !FileExists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return test::ReadAll(record);
  }
  test::TempDir dir;
  CountingUi ui;
};

TEST_F(SystemTest, CommandLinesSplitAsAShellSplitsWordsWithoutRunningOne) {
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"prog  a\tb ", {"prog", "a", "b"}},
      {R"("a b" 'c d')", {"a b", "c d"}},
      {R"(a\ b c\\d)", {"a b", "c\\d"}},
      {R"("x\"y\\z\q" 'no\escape')", {"x\"y\\z\\q", "no\\escape"}},
      {R"(a"b"'c'd)", {"abcd"}},
      {R"("" '')", {"", ""}},
      {"$HOME *.txt a|b; c > d `x` &", {"$HOME", "*.txt", "a|b;", "c", ">", "d", "`x`", "&"}},
      {"a\\\nb", {"ab"}},
      {"統一 '發 票'", {"統一", "發 票"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
  // An unclosed quote throws; in the third text the last quote is escaped, so the double-quoted
  // word never ends.
  for (const char* bad : {"\"open", "'open", "a \"b\\\"", "x'"}) EXPECT_THROW(SplitCommandLine(bad), Failure) << bad;
}

TEST_F(SystemTest, ShellWaitReturnsTheExitCodeAndLetsEventsRun) {
  EXPECT_EQ(ShellWait("true"), 0);
  // A process ended by a signal reports 128 plus the signal number.
  EXPECT_EQ(ShellWait("sh -c 'exit 3'", 1), 3);
  EXPECT_EQ(ShellWaitClose("sh -c 'exit 7'"), 7);
  EXPECT_EQ(ShellWait("sh -c 'kill -TERM $$'"), 128 + SIGTERM);
  ui.events = 0;
  // A 0.3 second wait must call DoEvents at least once, so the wait is not one blocking call.
  EXPECT_EQ(ShellWait("sleep 0.3", 99), 0);
  EXPECT_GE(ui.events, 1);

  // The words reach the program as they are: no variables, patterns or separators.
  const std::string out = dir / "args";
  // sh receives out as $0 and the rest as $1 onward, and writes each with a trailing |, so the
  // file shows whether the quoted words, $HOME and * arrived literally.
  EXPECT_EQ(ShellWait("sh -c 'printf \"%s|\" \"$@\" > \"$0\"' " + out + " \"a b\" '$HOME' 'x;y' *"), 0);
  EXPECT_EQ(test::ReadAll(out), "a b|$HOME|x;y|*|");
}

TEST_F(SystemTest, StartFailuresAreTheObjectErrorBasePlusTheErrorNumber) {
  EXPECT_EQ(kObjectErrorBase, -2147221504);
  // A missing program, by path or by PATH search, gives file not found; an empty line or an
  // unclosed quote gives invalid call; a file without execute permission gives permission denied.
  EXPECT_EQ(ShellWait(dir / "missing-program"), kObjectErrorBase + kErrFileNotFound);
  EXPECT_EQ(ShellWait("no-such-program-anywhere x"), kObjectErrorBase + kErrFileNotFound);
  EXPECT_EQ(ShellAndWait(dir / "missing-program", 0, 1000), kObjectErrorBase + kErrFileNotFound);
  EXPECT_EQ(ShellWaitClose(""), kObjectErrorBase + kErrInvalidCall);
  EXPECT_EQ(ShellWait("sh -c 'unmatched"), kObjectErrorBase + kErrInvalidCall);
  test::WriteAll(dir / "not-executable", "#!/bin/sh\n");
  EXPECT_EQ(ShellWait(dir / "not-executable"), kObjectErrorBase + kErrPermissionDenied);
  EXPECT_EQ(ShellWindow(dir / "missing-program"), 0u);
}

TEST_F(SystemTest, ShellAndWaitEndsOrTimesOut) {
  // The result only tells whether the program ended within the timeout in milliseconds; a timeout
  // of 0 gives kWaitTimeout for a program still running.
  EXPECT_EQ(ShellAndWait("true"), kWaitEnded);
  EXPECT_EQ(ShellAndWait("sh -c 'exit 5'", 1, -1), kWaitEnded) << "the exit code is not the result";
  EXPECT_EQ(ShellAndWait("sleep 3", 6, 1000), kWaitTimeout);
  EXPECT_EQ(ShellAndWait("sleep 3", 6, 0), kWaitTimeout);
  EXPECT_EQ(ShellAndWait("sleep 0.1", 6, 10000), kWaitEnded);
}

TEST_F(SystemTest, ShellWindowStartsWithoutWaiting) {
  const std::string record = dir / "window";
  EXPECT_EQ(ShellWindow(Recorder(dir / "rec.sh", record) + " one 'two three'"), 0u);
  // The program runs in the test's own working folder, not in the folder of the script.
  EXPECT_EQ(WaitForRecord(record), std::filesystem::current_path().string() + "\none|two three|");
}

TEST_F(SystemTest, IsProcessRunningMatchesPartOfTheExecutableName) {
  const std::string exe = dir / "brProcXy42";
  // A copy of sleep under a distinctive name gives a process that other running programs are
  // unlikely to match.
  std::filesystem::copy_file("/bin/sleep", exe);
  ::chmod(exe.c_str(), 0755);
  EXPECT_FALSE(IsProcessRunning("procxy42"));
  pid_t pid;
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  // Matching ignores case and accepts any part of the executable name.
  EXPECT_TRUE(IsProcessRunning("PROCXY"));
  EXPECT_TRUE(IsProcessRunning("brprocxy42"));
  EXPECT_TRUE(IsProcessRunning("system_test")) << "this test program";
  EXPECT_TRUE(IsProcessRunning("")) << "any process matches an empty name";
  EXPECT_FALSE(IsProcessRunning("no-such-process-name-zz"));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(IsProcessRunning("procxy42"));
}

TEST_F(SystemTest, ShellOpenRunsProgramsInTheFileFolder) {
  const std::string record = dir / "open";
  const std::string script = Recorder(dir / "rec.sh", record);
  // A result above 32 means success; with a show value the parameter text is split into words, and
  // the program runs in its own folder.
  EXPECT_GT(ShellOpen(script, 1, "a 'b c'"), 32);
  EXPECT_EQ(WaitForRecord(record), dir.path() + "\na|b c|");
  std::filesystem::remove(record);
  EXPECT_GT(ShellOpen(script, std::nullopt, "ignored"), 32);
  EXPECT_EQ(WaitForRecord(record), dir.path() + "\n|") << "without show, no parameters";
  // A missing file returns 2.
  EXPECT_EQ(ShellOpen(dir / "missing.txt", 1), 2);
}

TEST_F(SystemTest, ShellOpenOfABareNameWorksInTheProgramFolder) {
  // The process id in the name keeps parallel runs of the test from sharing one script.
  const std::string name = "backroom-open-test-" + std::to_string(::getpid()) + ".sh";
  const std::string record = dir / "bare";
  Recorder(ProgramFolder() + "/" + name, record);
  EXPECT_GT(ShellOpen(name, 1), 32);
  const std::string got = WaitForRecord(record);
  // The script is removed before the check, so a failing expectation does not leave it in the
  // program folder.
  std::filesystem::remove(ProgramFolder() + "/" + name);
  EXPECT_EQ(got, ProgramFolder() + "\n|");
}

TEST_F(SystemTest, ShellOpenHandsDocumentsToXdgOpen) {
  std::filesystem::create_directory(dir / "bin");
  const std::string record = dir / "xdg";
  Recorder(dir / "bin/xdg-open", record);
  test::WriteAll(dir / "doc.txt", "text");
  {
    test::ScopedEnv path("PATH", dir / "bin");
    EXPECT_GT(ShellOpen(dir / "doc.txt", 1, "not passed"), 32);
    // The opener gets only the document's full path and runs in the document's folder; the
    // parameter text is not passed.
    EXPECT_EQ(WaitForRecord(record), dir.path() + "\n" + dir.path() + "/doc.txt|");
    std::filesystem::remove(record);
    EXPECT_GT(ShellOpen("https://example.com/a b"), 32) << "an address is handed on as it is";
    EXPECT_NE(WaitForRecord(record).find("\nhttps://example.com/a b|"), std::string::npos);
  }
  test::ScopedEnv path("PATH", dir / "empty");
  // With no opener on PATH the result is 31, below the success threshold.
  EXPECT_EQ(ShellOpen(dir / "doc.txt"), 31) << "no program to open it with";
}

TEST_F(SystemTest, ShowPathEntryNamesTheEntryAndItsLength) {
  {
    test::ScopedEnv path("PATH", "/a:/bc");
    ShowPathEntry();
    ASSERT_EQ(ui.boxes.size(), 1u);
    // /a:/bc is six characters long; the entry number only has to be a positive integer.
    EXPECT_TRUE(std::regex_match(ui.boxes[0].text, std::regex("PATH entry = [1-9][0-9]* and length = 6")))
        << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].style, vbOKOnly);
  }
  // An empty PATH and an unset one give the same message.
  for (const std::optional<std::string>& value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    test::ScopedEnv path("PATH", value);
    ui.boxes.clear();
    ShowPathEntry();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "No PATH environment variable exists.");
  }
}

TEST_F(SystemTest, DevelopmentRunOnlyWhenAskedFor) {
  {
    test::ScopedEnv dev("BACKROOM_DEV", std::nullopt);
    // Only the value 1 turns the check on; an unset variable or 0 does not.
    EXPECT_FALSE(ChkDevIDE());
  }
  {
    test::ScopedEnv dev("BACKROOM_DEV", "0");
    EXPECT_FALSE(ChkDevIDE());
  }
  test::ScopedEnv dev("BACKROOM_DEV", "1");
  EXPECT_TRUE(ChkDevIDE());
}

TEST_F(SystemTest, WaitSecsSleepsAtLeastTheWholeMilliseconds) {
  const auto start = std::chrono::steady_clock::now();
  WaitSecs(0.1f);
  // 0.1 seconds must take at least 100 ms; 0.0004 holds no whole millisecond and is only checked
  // to return.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  WaitSecs(0.0004f);
  WaitSecs(-1.0f);  // returns: a negative pause is no pause
}

}  // namespace
}  // namespace backroom
