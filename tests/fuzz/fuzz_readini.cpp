// ReadINI on any settings file: never raises, gives valid UTF-8 of at most 255 characters; and a
// value written with WriteINI under plain names reads back (trimmed, as the profile rules trim).
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "base/chars.h"
#include "base/codepage.h"
#include "base/ini.h"
#include "base/text_compare.h"

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("[]=;#\r\n\t ") == std::string::npos && backroom::FitsAnsi(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  // Input: section NUL key NUL file bytes.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\0');
  const size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
  if (b == std::string::npos) return 0;
  const std::string section = FromAnsi(input.substr(0, a)), key = FromAnsi(input.substr(a + 1, b - a - 1));
  static const struct TempFile {
    // In memory where there is /dev/shm: WriteINI syncs every write.
    std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_readini." +
                       std::to_string(::getpid()) + ".ini";
    ~TempFile() { ::unlink(path.c_str()); }
  } temp;
  const std::string& file = temp.path;
  static const std::string kValue = "value 值 =;[x]";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(input.data() + b + 1, 1, size - b - 1, f);
    std::fclose(f);
  }
  const std::string value = ReadINI(file, section, key);
  if (!IsValidUtf8(value) || CharCount(value) > 255) __builtin_trap();
  if (PlainName(section) && PlainName(key)) {
    WriteINI(file, section, key, kValue);
    if (ReadINI(file, section, key) != kValue) __builtin_trap();
  }
  return 0;
}
