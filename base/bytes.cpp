/*
 * Converts between byte arrays, 32-bit numbers, texts and upper-case hexadecimal, and ciphers
 * texts with a repeating key. Hexadecimal input is first split with SplitChars, so digits are
 * counted in characters, and each pair or group is read with LeadingHex. CipherCode and CipherChar
 * map characters to codes of at most 16 bits and back, and Encrypt combines them so that applying
 * the same key twice gives the text back.
 */
#include "base/bytes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "base/ansi_text.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/ini.h"

namespace backroom {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the leading hexadecimal digits, 0 when there are none (as "read as a number" does).
std::uint32_t LeadingHex(std::string_view digits) {
  // Each digit shifts the value four bits, so eight digits fill 32 bits. The callers pass spans of
  // at most eight characters, so no digit is shifted out.
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) break;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return value;
}

// The bytes of characters [first, first + count) of a text split by SplitChars.
std::string_view CharSpan(const std::vector<std::string_view>& chars, size_t first, size_t count) {
  // The pieces must be consecutive views into one text, with count at least 1 and the range inside
  // chars. The span runs from the first byte of the first piece to the last byte of the last.
  const char* begin = chars[first].data();
  const std::string_view& last = chars[first + count - 1];
  return {begin, static_cast<size_t>(last.data() + last.size() - begin)};
}

std::string HexOfBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    const auto v = static_cast<unsigned char>(b);
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 0xF]);
  }
  return out;
}

std::string Dump(std::string_view bytes, short perLine) {
  std::string out;
  long onLine = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The onLine > 0 test keeps the output from opening with a break; with perLine 0 or less,
    // every byte after the first starts a line. For example, bytes 41 42 43 with perLine 2 give
    // ".41 42 \r\n.43 ".
    if (onLine > 0 && onLine >= perLine) {
      out += "\r\n";
      onLine = 0;
    }
    if (onLine == 0) out += '.';
    out += HexOfBytes(bytes.substr(i, 1)) + ' ';
    ++onLine;
  }
  return out;
}

// A code the code page has no character for is kept as a private-use character of plane 15, so that
// a ciphered text always deciphers, whatever its characters and the key.
constexpr char32_t kCipherEscape = 0xF0000;

std::string CipherChar(unsigned code) {
  std::string ch = AnsiChar(code);
  // A "?" from AnsiChar means the code page has no character, unless the code is that of "?"
  // itself. Otherwise cp = 0xF0000 + code is written as four UTF-8 bytes with lead 0xF3; the top
  // code 0xFFFF gives cp 0xFFFFF, bytes F3 BF BF BF.
  if (ch != "?" || code == '?') return ch;
  const char32_t cp = kCipherEscape + code;
  return {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
          static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

unsigned CipherCode(std::string_view ch) {
  // Only a four-byte character with lead 0xF3 that decodes into 0xF0000..0xFFFFF is read back as
  // an escape; every other character goes through AnsiCode.
  if (ch.size() == 4 && static_cast<unsigned char>(ch[0]) == 0xF3) {
    const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(ch[k]) & 0x3F); };
    const char32_t cp = (static_cast<char32_t>(ch[0]) & 0x07) << 18 | b(1) << 12 | b(2) << 6 | b(3);
    if (cp >= kCipherEscape && cp <= kCipherEscape + 0xFFFF) return cp - kCipherEscape;
  }
  return AnsiCode(ch);
}

std::string_view AsChars(const ByteArray& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string HexDump(const std::string& text, short perLine) {
  // The dump shows UTF-16LE code units, so "A" appears as ".41 00 ".
  return Trap("HexDump", Report::Shown, std::string(), [&] { return Dump(Utf16LeBytes(text), perLine); });
}

std::string HexDumpA(const ByteArray& bytes, short perLine) {
  return Trap("HexDumpA", Report::Shown, std::string(), [&] { return Dump(AsChars(bytes), perLine); });
}

std::string HexOut(const std::string& text) {
  return Trap("HexOut", Report::Shown, std::string(), [&] { return HexOfBytes(Utf16LeBytes(text)); });
}

bool BArrayCopy(const ByteArray& source, ByteArray& dest, std::optional<long> count) {
  return Trap("BArrayCopy", Report::Shown, false, [&] {
    // Each index is checked against both arrays before copying, so the bytes before the first bad
    // index are already in dest. A negative count copies nothing and returns true.
    const long n = count.value_or(static_cast<long>(source.size()));
    for (long i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      if (at >= source.size() || at >= dest.size()) Raise(9, "Subscript out of range");
      dest[at] = source[at];
    }
    return true;
  });
}

bool BArrayAppend(const ByteArray& source, ByteArray& dest, std::optional<long> count) {
  // A count beyond source is cut down: count 10 with a 4-byte source appends 4 bytes. No Trap
  // surrounds this Raise.
  const long n = std::min(count.value_or(static_cast<long>(source.size())), static_cast<long>(source.size()));
  if (n < 0) Raise(kErrInvalidCall, "Invalid procedure call or argument");
  dest.insert(dest.end(), source.begin(), source.begin() + n);
  return true;
}

bool BArrayMove(const ByteArray& source, ByteArray& dest, std::optional<long> offset) {
  const long at = offset.value_or(0);
  // The resize fills any gap with zero bytes. A 2-byte dest, a 3-byte source and offset 4 give a
  // 7-byte dest with zeros at 2 and 3; bytes past offset + source size are kept.
  if (source.empty() || at < 0) return false;
  const size_t end = static_cast<size_t>(at) + source.size();
  if (dest.size() < end) dest.resize(end);
  std::copy(source.begin(), source.end(), dest.begin() + at);
  return true;
}

std::string HexByte(long long value) {
  // Going through unsigned keeps the low eight bits of negative values too: -1 gives "FF", and 300
  // (0x12C) gives "2C".
  const char byte = static_cast<char>(static_cast<unsigned long long>(value) & 0xFF);
  return HexOfBytes(std::string_view(&byte, 1));
}

std::string RandomHexByte() {
  // Seeded once from the clock on the first call; every later call draws from the same generator.
  static std::mt19937 generator(
      static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
  return HexByte(std::uniform_int_distribution<int>(0, 255)(generator));
}

ByteArray HexToBytes(std::string_view hex) {
  const auto chars = SplitChars(hex);
  ByteArray bytes;
  // An odd last digit is read with "0" after it, so "ABC" gives AB C0. The pair "G1" reads as 0
  // and "1G" as 1.
  bytes.reserve(chars.size() / 2 + 1);
  for (size_t i = 0; i + 1 < chars.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(LeadingHex(CharSpan(chars, i, 2))));
  if (chars.size() % 2) bytes.push_back(static_cast<std::uint8_t>(LeadingHex(std::string(chars.back()) + "0")));
  return bytes;
}

std::vector<std::int32_t> HexToLongs(std::string_view hex) {
  const auto chars = SplitChars(hex);
  std::vector<std::int32_t> values;
  // Only full groups of eight are read, so twelve digits give one number.
  for (size_t i = 0; i + 8 <= chars.size(); i += 8)
    values.push_back(static_cast<std::int32_t>(LeadingHex(CharSpan(chars, i, 8))));
  return values;
}

std::string BytesToHex(const ByteArray& bytes) { return HexOfBytes(AsChars(bytes)); }

std::string LongsToHex(const std::vector<std::int32_t>& values) {
  std::string out;
  for (std::int32_t v : values) {
    char buf[9];
    // Each number is printed from its unsigned 32-bit value, so -1 gives FFFFFFFF, which
    // HexToLongs reads back as -1.
    std::snprintf(buf, sizeof buf, "%08X", static_cast<std::uint32_t>(v));
    out += buf;
  }
  return out;
}

std::string HexToText(std::string_view hex) {
  const auto chars = SplitChars(hex);
  std::string text;
  // A pair gives a code of at most 0xFF, so only single-byte characters come out.
  for (size_t i = 0; i + 1 < chars.size(); i += 2) text += AnsiChar(LeadingHex(CharSpan(chars, i, 2)));
  return text;
}

std::string TextToHex(std::string_view text) {
  std::string out;
  // HexByte keeps only the low byte, so a double-byte character adds just its trail byte.
  for (std::string_view ch : SplitChars(text)) out += HexByte(AnsiCode(ch));
  return out;
}

std::uint8_t HexByteAt(std::string_view hex, long n) {
  const auto chars = SplitChars(hex);
  // Byte n is characters 2n-2 and 2n-1, so "A1B2" with n 2 gives 0xB2.
  if (n <= 0 || chars.size() < 2 * static_cast<size_t>(n)) return 0;
  return static_cast<std::uint8_t>(LeadingHex(CharSpan(chars, 2 * static_cast<size_t>(n) - 2, 2)));
}

std::string Encrypt(const std::string& text, const std::string& key) {
  return Trap("Encrypt", Report::Shown, std::string(), [&] {
    // The key index below is taken modulo the key's length, so an empty key is refused before the
    // loop.
    if (key.empty()) Raise(kErrInvalidCall, "Invalid procedure call or argument");
    std::vector<unsigned> keyCodes;
    for (std::string_view ch : SplitChars(key)) keyCodes.push_back(CipherCode(ch));
    std::string out;
    size_t k = 0;
    for (std::string_view ch : SplitChars(text)) {
      // Both codes fit in 16 bits and so does their XOR, which CipherChar can always write.
      // Applying the same key again restores each code.
      out += CipherChar(CipherCode(ch) ^ keyCodes[k]);
      k = (k + 1) % keyCodes.size();
    }
    return out;
  });
}

// Storing the UTF-16LE digits keeps any escape character as plain hexadecimal.
std::string EncodePassword(const std::string& text) { return HexOut(Encrypt(text, CipherKey())); }

std::string CipherKey() {
  // The settings file is read again on each call; an empty entry gives kDefaultCipherKey.
  std::string key = ReadINI(gINIFile, "PARAM", "CipherKey");
  return key.empty() ? std::string(kDefaultCipherKey) : key;
}

}  // namespace backroom
