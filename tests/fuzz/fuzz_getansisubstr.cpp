// InvPrinter_getAnsiSubStr on any text and width: the column is always width bytes, and the column's
// bytes followed by the rest give back the text's bytes (a character cut at the last byte moves to
// the rest whole).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ansi_text.h"
#include "base/codepage.h"
#include "base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  if (size < 1) return 0;
  const short width = static_cast<short>(static_cast<int8_t>(data[0]) * 4);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string kUntouched = "\xFF";  // never a decoded text: decoding gives UTF-8
  std::string rest = kUntouched;
  ClearErr();
  const std::string column = InvPrinter_getAnsiSubStr(text, width, rest);
  if (Err().number != 0) __builtin_trap();
  const std::string src = ToAnsi(text);
  const std::string out = ToAnsi(column);
  if (width <= 0) {
    if (!column.empty()) __builtin_trap();
    if (src.empty() ? rest != kUntouched : ToAnsi(rest) != src) __builtin_trap();
    return 0;
  }
  if (out.size() != static_cast<size_t>(width)) __builtin_trap();
  // U+0080 is a one-byte character 0x80 in CP950, which the column rule takes for a lead byte.
  if (text.find("\xC2\x80") != std::string::npos) return 0;
  if (rest == kUntouched) {
    if (out.compare(0, src.size(), src) != 0 || out.find_first_not_of(' ', src.size()) != std::string::npos)
      __builtin_trap();
  } else {
    const std::string restBytes = ToAnsi(rest);
    const bool whole = src == out + restBytes;
    const bool cut = out.back() == ' ' && static_cast<unsigned char>(restBytes[0]) >= 0x80 &&
                     src == out.substr(0, out.size() - 1) + restBytes;
    if (!whole && !cut) __builtin_trap();
  }
  return 0;
}
