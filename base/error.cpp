/*
 * Turns failures into exceptions and trapped exceptions into the current error.
 * ReportCurrentException rethrows the exception in flight to classify it, stores its number and
 * text in the per-thread Err, then passes the operation name to the chosen error-log writer.
 */
#include "base/error.h"

#include <cstring>
#include <new>

#include "base/log.h"

namespace backroom {

void Raise(long number, const std::string& description) { throw Failure(number, description); }

void RaiseErrno(int err, const std::string& context) {
  // ENOENT gives 53, EACCES or EPERM gives 70, and any other errno gives 57.
  long number = err == ENOENT ? kErrFileNotFound : err == EACCES || err == EPERM ? kErrPermissionDenied : kErrIO;
  Raise(number, context + ": " + std::strerror(err));
}

RunError& Err() {
  static thread_local RunError current;
  return current;
}

void ClearErr() { Err() = RunError{}; }

void ReportCurrentException(std::string_view procName, Report how) {
  try {
    throw;
  } catch (const Failure& e) {
    Err() = {e.number(), e.what()};
  } catch (const std::bad_alloc&) {
    Err() = {kErrOutOfMemory, "Out of memory"};
  } catch (const std::exception& e) {
    Err() = {kErrInvalidCall, e.what()};
  } catch (...) {
    Err() = {kErrInvalidCall, "Unknown error"};
  }
  switch (how) {
    case Report::Silent: WriteErrLog(procName); break;
    case Report::Shown: ShowErrLog(procName); break;
    case Report::None: break;
  }
}

}  // namespace backroom
