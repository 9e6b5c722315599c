#pragma once
// Byte arrays, hexadecimal texts and the text cipher that keeps stored passwords. Hexadecimal digits
// are upper case, two per byte. "Text bytes" are the UTF-16LE code units of a text; the "ANSI code"
// of a character is its code in the ANSI code page (see AnsiCode).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backroom {

using ByteArray = std::vector<std::uint8_t>;

// "." + two digits and a blank per byte, perLine bytes a line, lines joined by CR LF. Failure: "".
std::string HexDump(const std::string& text, short perLine = 10);
std::string HexDumpA(const ByteArray& bytes, short perLine = 10);
// The digits of the text bytes without separators.
std::string HexOut(const std::string& text);

// Copies count bytes (all of source when omitted) to dest[0] onward; dest keeps its size. False when
// dest or source is too short (bytes copied before that stay).
bool BArrayCopy(const ByteArray& source, ByteArray& dest, std::optional<long> count = std::nullopt);
// Appends the first count bytes of source (at most all of it) to dest. Raises on a negative count.
bool BArrayAppend(const ByteArray& source, ByteArray& dest, std::optional<long> count = std::nullopt);
// Copies all of source to dest[offset] onward, growing dest when needed. False for an empty source.
bool BArrayMove(const ByteArray& source, ByteArray& dest, std::optional<long> offset = std::nullopt);

std::string HexByte(long long value);
std::string RandomHexByte();
// Pairs of digits to bytes; an odd length gets a "0" appended. A pair that is not hexadecimal reads
// as its leading hexadecimal digits (0 when none).
ByteArray HexToBytes(std::string_view hex);
// Groups of eight digits to 32-bit numbers (FFFFFFFF is -1); a shorter remainder is ignored.
std::vector<std::int32_t> HexToLongs(std::string_view hex);
std::string BytesToHex(const ByteArray& bytes);
std::string LongsToHex(const std::vector<std::int32_t>& values);
// Each pair of digits is the ANSI code of one character; a last odd digit is ignored.
std::string HexToText(std::string_view hex);
// The low byte of each character's ANSI code.
std::string TextToHex(std::string_view text);
// The n-th byte (1-based) of a hexadecimal text, 0 when there is none.
std::uint8_t HexByteAt(std::string_view hex, long n);

// Exclusive-or of each character's ANSI code with the key's, the key repeating; applied twice it gives
// the text back. An empty key fails: ShowErrLog("Encrypt"), "".
std::string Encrypt(const std::string& text, const std::string& key);
// The stored form of a password: HexOut of Encrypt under CipherKey().
std::string EncodePassword(const std::string& text);

// The key of the stored passwords: [PARAM] CipherKey of the settings file, the built-in key when empty.
// Every writer and reader of stored passwords uses this.
std::string CipherKey();
inline constexpr std::string_view kDefaultCipherKey = "Bk7#rQ";

}  // namespace backroom
