/*
 * Splits paths, tests for files and folders, and reads and writes whole files through POSIX calls.
 * The byte helpers retry interrupted calls and raise Failures carrying errno;
 * ReplaceFileAtomically builds on WriteAllToFd to swap in a complete new file.
 */
#include "base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"

namespace backroom {
namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

}  // namespace

bool DirExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string GetPath(const std::string& path) {
  size_t sep = LastSeparator(path);
  // "a/b.txt" gives "a"; a path without a separator gives "", and so does "/x".
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string GetFileName(const std::string& path) {
  size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string GetFileNameNoExt(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string GetFileExt(const std::string& path) {
  size_t dot = path.rfind('.');
  // "a." and names without a dot give "".
  if (dot == std::string::npos || dot + 1 == path.size()) return "";
  return path.substr(dot + 1);
}

std::string AddTrailSep(const std::string& text, const std::string& sep) {
  if (text.empty() || sep.empty()) return text;
  return text.ends_with(sep) ? text : text + sep;
}

std::string ReadFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseErrno(errno, path);
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is simply retried; on a real error errno is saved before close can
    // change it.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      RaiseErrno(err, path);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

bool WriteAllToFd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A short write removes only what was written and loops for the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void ReplaceFileAtomically(const std::string& path, std::string_view data, std::optional<unsigned> mode) {
  if (!mode) {
    struct stat st{};
    // Only the permission bits of the existing file are kept.
    mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  }
  // The temporary file sits in the target's folder so the rename stays within one file system.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600; widened below when asked
  if (fd < 0) RaiseErrno(errno, path);
  bool ok = ::fchmod(fd, *mode) == 0 && WriteAllToFd(fd, data) && ::fsync(fd) == 0;
  // The errno of the first failing step is kept; a close failure counts only when the earlier
  // steps succeeded.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  // On any failure the temporary file is removed and the target keeps its old content.
  if (!ok) {
    ::unlink(temp.c_str());
    RaiseErrno(err, path);
  }
  // The rename itself is durable only once the folder is synced.
  std::string dir = GetPath(path);
  if (dir.empty()) dir = ".";
  // Failure to open or sync the folder is ignored, since the new content is already in place.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace backroom
