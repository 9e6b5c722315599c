// The hexadecimal readers on any text: one byte per pair of characters (eight characters per number),
// and digits read back as they were written; the text cipher on any key and text the code page holds
// gives the text back when applied twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "base/chars.h"
#include "base/codepage.h"
#include "base/text_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t chars = CharCount(text);
  const ByteArray bytes = HexToBytes(text);
  if (bytes.size() != (chars + 1) / 2) __builtin_trap();
  const auto longs = HexToLongs(text);
  if (longs.size() != chars / 8) __builtin_trap();
  if (HexByteAt(text, static_cast<long>(chars / 2 + 1)) != 0) __builtin_trap();
  if (chars >= 2 && HexByteAt(text, 1) != bytes[0]) __builtin_trap();
  HexToText(text);
  if (text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
    const std::string upper = UpperAscii(text);
    if (BytesToHex(bytes) != upper + (size % 2 ? "0" : "")) __builtin_trap();
    if (LongsToHex(longs) != upper.substr(0, size / 8 * 8)) __builtin_trap();
  }
  const size_t cut = text.find('\n');
  if (cut != std::string::npos) {
    const std::string key = text.substr(0, cut), plain = text.substr(cut + 1);
    if (!key.empty() && FitsAnsi(key) && FitsAnsi(plain)) {
      const std::string once = Encrypt(plain, key);
      if (CharCount(once) != CharCount(plain) || Encrypt(once, key) != plain) __builtin_trap();
    }
  }
  return 0;
}
