/*
 * Formats and appends run-log lines and error entries in the ANSI code page. Error entries read
 * the current error from Err(); ShowEntry also beeps and shows the entry body in a box. Each of
 * the five public writers either traps or swallows its own failures, so logging does not raise to
 * its caller.
 */
#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/paths.h"
#include "base/ui.h"

namespace backroom {
namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

std::string RunLogPrefix() {
  std::tm t = LocalNow();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d => ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string ErrorEntryTimeLine() {
  std::tm t = LocalNow();
  char buf[64];
  // The year keeps only its last two digits, and the line ends in CR LF like every other line of
  // an entry.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d, %02d:%02d:%02d ", (t.tm_year + 1900) % 100,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return std::string("**記錄時間 - ") + buf + "\r\n";
}

// Writes the entry for the current error; a log that cannot be written is simply not written.
void AppendErrorEntry(const std::string& body) {
  try {
    // The time line and the body go out in a single append.
    AppendBytes(gErrFile, ToAnsi(ErrorEntryTimeLine() + body));
  } catch (...) {
  }
}

int ShowEntry(std::string_view procName) {
  try {
    Ui().Beep();
    const std::string body = ErrorEntryBody(procName);
    AppendErrorEntry(body);
    int answer = Ui().MsgBox(body, vbOKOnly | vbExclamation, AppTitle());
    Ui().SetMousePointer(vbDefault);
    return answer;
  } catch (...) {
    return 0;
  }
}

}  // namespace

void AppendBytes(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) RaiseErrno(errno, path);
  if (!WriteAllToFd(fd, bytes)) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    ::close(fd);
    RaiseErrno(err, path);
  }
  // A close failure is raised too, as close can report a write that did not reach the file.
  if (::close(fd) != 0) RaiseErrno(errno, path);
}

std::string ErrorEntryBody(std::string_view procName) {
  const RunError& e = Err();
  // A non-negative number gets a leading space and a negative one shows its sign, so 53 prints as
  // " 53" and -5 as "-5".
  std::string number = (e.number >= 0 ? " " : "") + std::to_string(e.number);
  return "處理程序: (" + std::string(procName) + ")\r\n" + "執行錯誤, 代碼: " + number + "\r\n" +
         "訊息: \r\n" + "     " + e.description + "\r\n\r\n";
}

void WriteLog(const std::string& text, const std::optional<std::string>& file) {
  // A failure here goes silently to the error log rather than to the caller.
  TrapVoid("WriteLog", Report::Silent,
           [&] { AppendBytes(file ? *file : gLogFile, ToAnsi(RunLogPrefix() + text + "\r\n")); });
}

void WriteErrLog(std::string_view procName) {
  try {
    AppendErrorEntry(ErrorEntryBody(procName));
  } catch (...) {
  }
}

void ShowErrLog(std::string_view procName) { ShowEntry(procName); }

int ShowErrLogEx(std::string_view procName) { return ShowEntry(procName); }

void WriteTEXT(const std::string& text, const std::string& file) {
  TrapVoid("WriteTEXT", Report::Shown, [&] { AppendBytes(file, ToAnsi(text + "\r\n")); });
}

}  // namespace backroom
