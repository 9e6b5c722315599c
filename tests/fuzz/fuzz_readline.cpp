// ReadLine over any bytes, at times placed so that they straddle the file's read buffer: every call gives the
// piece up to the next CR LF with stray CR and NUL made blanks, and the file is read to its end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text_file.h"

namespace {

// The lines the bytes hold: pieces between CR LF, a stray CR or NUL as a blank.
std::vector<std::string> ExpectedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    std::string piece = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    for (char& c : piece)
      if (c == '\r' || c == '\0') c = ' ';
    lines.push_back(piece);
    pos = end == std::string::npos ? bytes.size() : end + 2;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  if (size < 1) return 0;
  // One run in eight places the rest across the end of the first 64 KiB read (the first byte says
  // where); the others read the bytes alone, which is quicker.
  const size_t prefix = data[0] % 8 == 0 ? 65536 - data[0] / 8 : 0;
  const std::string bytes = std::string(prefix, 'x') + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  static const int fd = ::memfd_create("fuzz_readline", 0);
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    __builtin_trap();
  ByteFile file("/proc/self/fd/" + std::to_string(fd));
  const std::vector<std::string> want = ExpectedLines(bytes);
  size_t n = 0;
  while (!file.AtEnd()) {
    std::string line = "untouched";
    const bool got = ReadLine(file, line);
    if (n >= want.size() || line != want[n] || got != !want[n].empty()) __builtin_trap();
    ++n;
  }
  std::string line = "untouched";
  if (n != want.size() || ReadLine(file, line) || line != "untouched") __builtin_trap();
  return 0;
}
