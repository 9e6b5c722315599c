#pragma once
// Pauses, starting programs and waiting for them, the process list, opening documents, and the test
// for a development run. Command lines are split into arguments as a POSIX shell splits words and
// quotes, but no shell runs them: no variables, patterns, pipes or redirections.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backroom {

// A start failure is returned as this base plus the error number.
inline constexpr std::int32_t kObjectErrorBase = -2147221504;

// Window styles of a program start. There are no windows to place here; the argument is taken for
// the callers' sake.
enum WindowStyle : int {
  vbHide = 0, vbNormalFocus = 1, vbMinimizedFocus = 2, vbMaximizedFocus = 3, vbNormalNoFocus = 4,
  vbMinimizedNoFocus = 6,
};

// Results of ShellAndWait.
enum WaitResult : std::int32_t { kWaitEnded = 0, kWaitAbandoned = 128, kWaitTimeout = 258, kWaitFailed = -1 };

using WindowHandle = std::uintptr_t;

// Sleeps the whole milliseconds of seconds × 1000.
void WaitSecs(float seconds);

// The words of a command line; raises a Failure (kErrInvalidCall) on an unmatched quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts the program and waits for it, letting window events run every 100 ms; its exit code (128 +
// the signal number when a signal ended it), or kObjectErrorBase + error number when it cannot start.
std::int32_t ShellWait(const std::string& commandLine, std::optional<int> windowStyle = std::nullopt);
// Starts the program and waits at most timeoutMs (negative or omitted: no limit): kWaitEnded,
// kWaitTimeout or kWaitFailed; kObjectErrorBase + error number when it cannot start.
std::int32_t ShellAndWait(const std::string& command, std::optional<int> windowStyle = std::nullopt,
                          std::optional<std::int32_t> timeoutMs = std::nullopt);
// As ShellWait: the console window left open with a "FINISHED" title does not exist here.
std::int32_t ShellWaitClose(const std::string& command, std::optional<int> windowStyle = std::nullopt);
// Starts the program without waiting. The window of the started program is not looked up, so the
// result is 0, as for a program that shows no window.
WindowHandle ShellWindow(const std::string& command, std::optional<int> windowStyle = std::nullopt);

// Whether the executable file name of any running process contains name, letter case aside.
bool IsProcessRunning(const std::string& name);

// Opens a file with its associated program (xdg-open); a program file is run itself with the
// parameters. The working folder is the file's folder, or the program folder for a bare name. Returns
// a number above 32 when started; 2 when the file does not exist, 31 when no opener could be started,
// 5 when the program file could not be started.
std::int32_t ShellOpen(const std::string& file, std::optional<int> show = std::nullopt,
                       const std::optional<std::string>& parameters = std::nullopt);

// Shows which environment entry holds PATH and how long its value is.
void ShowPathEntry();

// True in a development set-up: the environment variable BACKROOM_DEV is "1". False in an installed system.
bool ChkDevIDE();

}  // namespace backroom
