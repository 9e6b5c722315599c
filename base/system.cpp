/*
 * Starts programs from command lines that are split as a POSIX shell splits words, through
 * posix_spawnp with no shell, then either waits for them by polling waitpid or records them for
 * later reaping. Every start first reaps the recorded children. Children left behind by a timeout,
 * by ShellWindow or by ShellOpen join that list, which is the only state shared between calls. The
 * process search reads /proc and takes each process's executable name from its exe link or its
 * comm file. ShellOpen runs an executable file itself and hands anything else, URLs included, to
 * xdg-open.
 */
#include "base/system.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "base/chars.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/paths.h"
#include "base/text_compare.h"
#include "base/ui.h"

extern char** environ;

namespace backroom {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kOpenStarted = 42;          // ShellExecute's results: above 32 is success
constexpr std::int32_t kOpenFileNotFound = 2;
constexpr std::int32_t kOpenAccessDenied = 5;
constexpr std::int32_t kOpenNoAssociation = 31;

// Programs started without waiting, reaped at the next start so they do not linger as zombies.
std::vector<pid_t>& Unwaited() {
  // A function-local static, so it exists before first use; it holds children not waited for,
  // added by WaitChild on a timeout, by ShellWindow and by ShellOpen.
  static std::vector<pid_t> pids;
  return pids;
}

void ReapUnwaited() {
  // With WNOHANG, waitpid gives 0 while the child still runs, so only running children stay; a
  // reaped child (its pid) or an error (-1, as for a pid no longer ours) drops the entry.
  std::erase_if(Unwaited(), [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Starts argv[0] (looked up in PATH when it has no "/"), in folder when given; raises on failure.
pid_t Start(const std::vector<std::string>& args, const std::string* folder = nullptr) {
  ReapUnwaited();
  if (args.empty()) Raise(kErrInvalidCall, "Invalid procedure call or argument");
  std::vector<char*> argv;
  // posix_spawnp takes non-const pointers; the strings stay owned by args, which outlives the
  // call, and the list ends with the null pointer that exec requires.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, which is why rc is what gets
  // raised.
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) RaiseErrno(rc, args[0]);
  return pid;
}

pid_t StartCommand(const std::string& commandLine) { return Start(SplitCommandLine(commandLine)); }

enum class Outcome { Ended, TimedOut, Failed };

// Polls the child every pollMs until it ends or timeoutMs (negative: no limit) has passed.
Outcome WaitChild(pid_t pid, int pollMs, std::int32_t timeoutMs, bool doEvents, int* status) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return Outcome::Ended;
    // An interrupted waitpid is retried on the next turn; any other error, such as a pid that is
    // not our child, ends the wait.
    if (r < 0 && errno != EINTR) return Outcome::Failed;
    auto pause = std::chrono::milliseconds(pollMs);
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        // The timed-out child keeps running; recording it lets a later start reap it once it ends.
        Unwaited().push_back(pid);
        return Outcome::TimedOut;
      }
      // The last pause is cut to the time left, so the wait does not overrun the deadline by a
      // whole poll interval.
      pause = std::min(pause, left);
    }
    if (doEvents) Ui().DoEvents();
    std::this_thread::sleep_for(pause);
  }
}

// Starts the command line and hands the child to wait; a start failure is the object-error base plus
// the error number.
template <class Wait>
std::int32_t StartAndWait(const std::string& commandLine, Wait wait) {
  pid_t pid;
  try {
    pid = StartCommand(commandLine);
  } catch (const Failure& e) {
    // A start that fails with error number 2 returns -2147221504 + 2 = -2147221502; a started
    // child gives the wait's own result.
    return kObjectErrorBase + static_cast<std::int32_t>(e.number());
  }
  return wait(pid);
}

std::int32_t ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by signal 9 gives 128 + 9 = 137, as shells report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kWaitFailed;
}

std::string Absolute(const std::string& path) {
  if (path.starts_with("/")) return path;
  char buf[PATH_MAX];
  // The path is joined to the working folder without resolving "." or ".."; when the folder cannot
  // be read, the path comes back relative.
  return ::getcwd(buf, sizeof buf) ? std::string(buf) + "/" + path : path;
}

// The executable file name of a process: from its exe link, or its command name when that is hidden.
std::string ProcessExeName(const std::string& pid) {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so n gives the length; kernel threads and, without
  // permission, other users' processes have no readable link and fall back to comm.
  const ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string name = GetFileName(std::string(buf, static_cast<size_t>(n)));
    // The kernel adds " (deleted)", 10 characters, to the link of an executable file that has
    // since been removed.
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    return name;
  }
  try {
    std::string comm = ReadFileBytes("/proc/" + pid + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
  } catch (const Failure&) {
    return "";  // the process has ended meanwhile
  }
}

}  // namespace

void WaitSecs(float seconds) {
  // In single precision, as the caller's value is: 0.7 s is 700 ms, not 699.
  const float ms = seconds * 1000.0f;
  // Below 1 ms, negatives included, no sleep happens; the cast truncates, so 2.5 ms sleeps 2 ms.
  if (ms >= 1.0f) std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(ms)));
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  const auto unmatched = [] { Raise(kErrInvalidCall, "unmatched quote in the command line"); };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\n') {
      ++i;  // a continued line
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      word += i + 1 < line.size() ? line[++i] : '\\';
    } else if (c == '\'') {
      const size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) unmatched();
      word.append(line.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) unmatched();
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("$`\"\\\n").find(line[i + 1]) != std::string_view::npos) {
          // Inside double quotes a backslash-newline vanishes entirely, as a continued line.
          if (line[++i] != '\n') word += line[i];
          continue;
        }
        word += line[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::int32_t ShellWait(const std::string& commandLine, std::optional<int>) {
  return StartAndWait(commandLine, [](pid_t pid) {
    int status = 0;
    return WaitChild(pid, 100, -1, true, &status) == Outcome::Ended ? ExitCode(status) : kWaitFailed;
  });
}

std::int32_t ShellAndWait(const std::string& command, std::optional<int>, std::optional<std::int32_t> timeoutMs) {
  return StartAndWait(command, [&](pid_t pid) {
    int status = 0;
    // Polls every 10 ms without letting window events run, so the caller is blocked for up to the
    // whole timeout.
    switch (WaitChild(pid, 10, timeoutMs.value_or(-1), false, &status)) {
      case Outcome::Ended: return kWaitEnded;
      case Outcome::TimedOut: return kWaitTimeout;
      case Outcome::Failed: break;
    }
    return kWaitFailed;
  });
}

std::int32_t ShellWaitClose(const std::string& command, std::optional<int> windowStyle) {
  return ShellWait(command, windowStyle);
}

WindowHandle ShellWindow(const std::string& command, std::optional<int>) {
  try {
    Unwaited().push_back(StartCommand(command));
  } catch (const Failure&) {
  }
  return 0;
}

bool IsProcessRunning(const std::string& name) {
  return Trap("IsProcessRunning", Report::None, false, [&] {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    const std::string wanted = UpperAscii(name);
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
      const std::string pid = entry->d_name;
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string exe = ProcessExeName(pid);
      // A substring match on upper-cased names, so "backroom" is found in a process named
      // backroom_upload; an empty name matches the first process whose name can be read.
      if (!exe.empty() && UpperAscii(exe).find(wanted) != std::string::npos) {
        found = true;
        break;
      }
    }
    ::closedir(proc);
    return found;
  });
}

std::int32_t ShellOpen(const std::string& file, std::optional<int> show, const std::optional<std::string>& parameters) {
  // A text holding "://" counts as a URL: it gets no folder of its own and no existence check, and
  // goes to xdg-open.
  const bool url = file.find("://") != std::string::npos;
  const std::string fileFolder = url ? "" : GetPath(file);
  const std::string folder = fileFolder.empty() ? ProgramFolder() : Absolute(fileFolder);
  // A bare name is the working folder's file; the child runs there, so a relative path is made whole.
  const std::string target = url ? file : fileFolder.empty() ? folder + "/" + file : Absolute(file);
  if (!url && !FileExists(target) && !DirExists(target)) return kOpenFileNotFound;

  // Only an existing file that this process may execute is run directly; everything else goes
  // through xdg-open.
  const bool program = !url && FileExists(target) && ::access(target.c_str(), X_OK) == 0;
  try {
    std::vector<std::string> args{target};
    // The parameters reach the program only when show is given as well; otherwise it starts with
    // no arguments.
    if (program && show && parameters) {
      for (std::string& a : SplitCommandLine(*parameters)) args.push_back(std::move(a));
    } else if (!program) {
      args.insert(args.begin(), "xdg-open");
    }
    Unwaited().push_back(Start(args, &folder));
    return kOpenStarted;
  } catch (const Failure&) {
    return program ? kOpenAccessDenied : kOpenNoAssociation;
  }
}

void ShowPathEntry() {
  int number = 0;
  std::string_view value;
  for (int i = 0; environ[i]; ++i) {
    std::string_view entry = environ[i];
    if (entry.starts_with("PATH=")) {
      number = i + 1;
      value = entry.substr(5);
      break;
    }
  }
  // A PATH entry with an empty value is reported as no PATH.
  const std::string text = value.empty() ? std::string("No PATH environment variable exists.")
                                         : "PATH entry = " + std::to_string(number) + " and length = " +
                                               std::to_string(CharCount(value));
  Ui().MsgBox(text, vbOKOnly, AppTitle());
}

bool ChkDevIDE() {
  return Trap("ChkDevIDE", Report::Shown, false, [] {
    const char* dev = std::getenv("BACKROOM_DEV");
    // Only the exact value "1" counts; "true" or "yes" gives false.
    return dev != nullptr && std::string_view(dev) == "1";
  });
}

}  // namespace backroom
