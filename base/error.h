#pragma once
// The one error trap. Inside an operation failures are exceptions carrying a number and a
// description; an operation that traps its errors runs its body through Trap, which records the
// error as the current one, writes the error entry under the operation's name and returns the
// operation's failure value.
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace backroom {

// Numbers we raise ourselves, in the Windows run-time's numbering where one fits.
enum ErrorNumber : long {
  kErrInvalidCall = 5,       // "Invalid procedure call or argument"
  kErrOverflow = 6,          // "Overflow"
  kErrOutOfMemory = 7,       // "Out of memory"
  kErrFileNotFound = 53,     // "File not found"
  kErrBadFileMode = 54,
  kErrPermissionDenied = 70, // "Permission denied"
  kErrPathNotFound = 76,     // "Path not found"
  kErrUnsupportedType = 1001,
  kErrSettingsStore = 1002,  // the settings file cannot be read or is not ours
  kErrIO = 57,               // "Device I/O error"
};

class Failure : public std::runtime_error {
 public:
  Failure(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long number() const { return number_; }
  std::string description() const { return what(); }

 private:
  long number_;
};

[[noreturn]] void Raise(long number, const std::string& description);
// Raises with the description of errno (strerror) after a prefix such as the path.
[[noreturn]] void RaiseErrno(int err, const std::string& context);

// Thrown by an end-of-program hook that must not end the process (tests): no trap stops it.
struct ProgramEnded {
  int status = 0;
};

// The error being handled: what the error-entry writers put into an entry.
struct RunError {
  long number = 0;
  std::string description;
};
RunError& Err();
void ClearErr();

// How a trapped error is reported.
enum class Report {
  Silent,  // WriteErrLog: operations that may run unattended
  Shown,   // ShowErrLog: operations that run while a user works
  None,    // recorded as the current error only
};

// Inside a catch block: records the exception in flight as the current error and reports it.
void ReportCurrentException(std::string_view procName, Report how);

template <class F>
auto Trap(std::string_view procName, Report how, std::invoke_result_t<F> failure, F&& body)
    -> std::invoke_result_t<F> {
  try {
    return std::forward<F>(body)();
  } catch (const ProgramEnded&) {
    throw;
  } catch (...) {
    ReportCurrentException(procName, how);
    return failure;
  }
}

template <class F>
void TrapVoid(std::string_view procName, Report how, F&& body) {
  try {
    std::forward<F>(body)();
  } catch (const ProgramEnded&) {
    throw;
  } catch (...) {
    ReportCurrentException(procName, how);
  }
}

}  // namespace backroom
