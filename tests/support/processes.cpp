/*
 * Forks every child before waiting on any, so the bodies run at the same time. Failures count both
 * forks that failed and children that exited nonzero or by signal.
 */
#include "tests/support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace backroom::test {

int RunInChildren(int count, const std::function<void(int index)>& body) {
  std::vector<pid_t> children;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    pid_t pid = ::fork();
    if (pid < 0) {
      ++failed;
      continue;
    }
    if (pid == 0) {
      int status = 0;
      try {
        // An exception ends the child with status 1 rather than unwinding into the parent's copy
        // of the test.
        body(i);
      } catch (...) {
        status = 1;
      }
      ::_exit(status);  // no exit handlers of the parent's copy
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed;
}

}  // namespace backroom::test
