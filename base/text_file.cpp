/*
 * Writes files whole, converts text to and from the ANSI code page for text holders, and reads
 * byte files through ByteFile's 64 KiB buffer. ReadLine pulls bytes one at a time through Get and
 * Peek, which refill the buffer through Fill. The public functions catch failures through Trap or
 * TrapVoid with Report::Shown.
 */
#include "base/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/ansi_text.h"
#include "base/codepage.h"
#include "base/error.h"
#include "base/log.h"
#include "base/paths.h"

namespace backroom {
namespace {

constexpr long kErrBadFileNumber = 52;  // "Bad file name or number"

// Creates the file or cuts it to nothing, then writes data.
void WriteWholeFile(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseErrno(errno, path);
  const bool written = WriteAllToFd(fd, data);
  // errno is saved before close can overwrite it; a close error is raised only when the write
  // succeeded, so a write error takes precedence.
  const int err = errno;
  if (::close(fd) != 0 && written) RaiseErrno(errno, path);
  if (!written) RaiseErrno(err, path);
}

}  // namespace

void ClearFile(const std::string& path) {
  ::unlink(path.c_str());
  try {
    WriteWholeFile(path, "");
  } catch (const Failure&) {
  }
}

void TxtLoadFile(const std::string& path, TextHolder& box) {
  TrapVoid("TxtLoadFile", Report::Shown, [&] { box.SetText(FromAnsi(ReadFileBytes(path))); });
}

void TxtSaveFile(const std::string& path, const TextHolder& box) {
  TrapVoid("TxtSaveFile", Report::Shown, [&] {
    WriteWholeFile(path, ToAnsi(box.Text()));
  });
}

void ByteFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) RaiseErrno(errno, path);
  path_ = path;
}

void ByteFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Resetting the counters keeps a reopened file from serving bytes left over from the previous
  // file.
  pos_ = len_ = 0;
}

bool ByteFile::Fill() {
  if (fd_ < 0) Raise(kErrBadFileNumber, "Bad file name or number");
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno(errno, path_);
    pos_ = 0;
    len_ = static_cast<size_t>(n);
    // A read of 0 bytes means the end; with pos_ and len_ both 0, Get and Peek return -1, and each
    // later call reads again.
    return n > 0;
  }
}

bool ReadLine(ByteFile& file, std::string& line) {
  return Trap("ReadLine", Report::Shown, false, [&] {
    if (file.AtEnd()) return false;
    std::string bytes;
    for (int c; (c = file.Get()) >= 0;) {
      // Only CR LF ends a line, and both bytes are consumed; a lone LF stays in the line, so
      // "a\nb\r\n" reads as a line of three bytes.
      if (c == '\r') {
        if (file.Peek() == '\n') {
          file.Get();
          break;
        }
        c = ' ';
      } else if (c == '\0') {
        c = ' ';
      }
      bytes.push_back(static_cast<char>(c));
    }
    line = std::move(bytes);
    return !line.empty();
  });
}

bool basBase_WriteStrCode(const std::string& text, const std::string& path) {
  return Trap("basBase_WriteStrCode", Report::Shown, false, [&] {
    AppendBytes(path, Utf16LeBytes(text) + "\r\n");
    return true;
  });
}

}  // namespace backroom
