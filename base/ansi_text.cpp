/*
 * Converts between UTF-8 text and the ANSI bytes that ToAnsi and FromAnsi produce, for fixed-width
 * records and printer lines. Byte positions and widths are counted in the ANSI form, while results
 * come back as text. MidBytes and DecodeField cut and decode fields; AnsiCode and AnsiChar map
 * single characters to and from their codes; InvPrinter_getAnsiSubStr breaks text into print-width
 * lines without splitting a two-byte character; and StrokeCount looks up a character's code in a
 * sorted range table. The public field functions run inside Trap, so an invalid call yields an
 * empty string.
 */
#include "base/ansi_text.h"

#include <algorithm>
#include <iterator>

#include "base/chars.h"
#include "base/codepage.h"
#include "base/error.h"

namespace backroom {
namespace {

// Replaced with two ASCII blanks, so a field keeps the width its two ANSI bytes took.
constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80";  // U+3000

// Length of the valid UTF-8 sequence at text[i], 0 when none starts there.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // Lead bytes below 0x80 give 1, C2–DF give 2, E0–EF give 3 and F0–F4 give 4. C0, C1,
  // continuation bytes and F5 and above give 0. Example: 0xE3 gives 3.
  size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : (c >> 4) == 0xE ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
  // A sequence cut off by the end of the text counts as invalid.
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Expects one sequence already checked by Utf8SequenceAt; the four-byte case is the default
// branch.
char32_t DecodeUtf8(std::string_view ch) {
  const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(ch[k])); };
  switch (ch.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// Little-endian: the low byte goes first. Example: 0x4E2D appends 0x2D, then 0x4E.
void AppendUnit(std::string& out, unsigned unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  // The search restarts after the inserted text, so text that `to` brings in is never replaced
  // again.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// MidB: count bytes from the 1-based byte first; a first below 1 or a negative count is an invalid call.
std::string_view MidBytes(std::string_view bytes, long first, long count) {
  if (first < 1 || count < 0) Raise(kErrInvalidCall, "Invalid procedure call or argument");
  const auto start = static_cast<size_t>(first - 1);
  // A start past the end gives an empty field instead of an error, and substr clips a count that
  // runs past the end. Example: "ABCDE" with first 4 and count 5 gives "DE".
  if (start >= bytes.size()) return {};
  return bytes.substr(start, static_cast<size_t>(count));
}

std::string DecodeField(std::string_view bytes, bool nulToBlank) {
  std::string text = Replace(FromAnsi(bytes), kFullWidthBlank, "  ");
  // NUL padding in a record becomes blanks, so TrimSpaces can remove it.
  if (nulToBlank) std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

struct StrokeRange {
  unsigned first, last;
  int strokes;
};

// Big5 orders its two levels of characters by strokes; these are the groups and the codes outside them.
constexpr StrokeRange kStrokeRanges[] = {
    {0xA259, 0xA259, 9},   {0xA25A, 0xA25A, 10},  {0xA25B, 0xA25C, 11},  {0xA25D, 0xA25D, 13},
    {0xA25E, 0xA25E, 16},  {0xA25F, 0xA25F, 13},  {0xA260, 0xA260, 8},   {0xA261, 0xA261, 15},
    {0xA440, 0xA441, 1},   {0xA442, 0xA453, 2},   {0xA454, 0xA47E, 3},   {0xA4A1, 0xA4FD, 4},
    {0xA4FE, 0xA5DF, 5},   {0xA5E0, 0xA6E9, 6},   {0xA6EA, 0xA8C2, 7},   {0xA8C3, 0xAB44, 8},
    {0xAB45, 0xADBB, 9},   {0xADBC, 0xB0AD, 10},  {0xB0AE, 0xB3C2, 11},  {0xB3C3, 0xB6C2, 12},
    {0xB6C3, 0xB9AB, 13},  {0xB9AC, 0xBBF4, 14},  {0xBBF5, 0xBEA6, 15},  {0xBEA7, 0xC074, 16},
    {0xC075, 0xC24E, 17},  {0xC24F, 0xC35E, 18},  {0xC35F, 0xC454, 19},  {0xC455, 0xC4D6, 20},
    {0xC4D7, 0xC56A, 21},  {0xC56B, 0xC5C7, 22},  {0xC5C8, 0xC5F0, 23},  {0xC5F1, 0xC654, 24},
    {0xC655, 0xC664, 25},  {0xC665, 0xC66B, 26},  {0xC66C, 0xC675, 27},  {0xC676, 0xC678, 28},
    {0xC679, 0xC67C, 29},  {0xC67D, 0xC67D, 30},  {0xC67E, 0xC67E, 32},  {0xC6A1, 0xC6A1, 13},
    {0xC940, 0xC944, 2},   {0xC945, 0xC94C, 3},   {0xC94D, 0xC962, 4},   {0xC963, 0xC9AA, 5},
    {0xC9AB, 0xCA59, 6},   {0xCA5A, 0xCBB0, 7},   {0xCBB1, 0xCDDC, 8},   {0xCDDD, 0xD0C7, 9},
    {0xD0C8, 0xD44A, 10},  {0xD44B, 0xD850, 11},  {0xD851, 0xDCB0, 12},  {0xDCB1, 0xE0EF, 13},
    {0xE0F0, 0xE4E5, 14},  {0xE4E6, 0xE8F3, 15},  {0xE8F4, 0xECB8, 16},  {0xECB9, 0xEFB6, 17},
    {0xEFB7, 0xF1EA, 18},  {0xF1EB, 0xF3FC, 19},  {0xF3FD, 0xF5BF, 20},  {0xF5C0, 0xF6D5, 21},
    {0xF6D6, 0xF7CF, 22},  {0xF7D0, 0xF8A4, 23},  {0xF8A5, 0xF8ED, 24},  {0xF8EE, 0xF96A, 25},
    {0xF96B, 0xF9A1, 26},  {0xF9A2, 0xF9B9, 27},  {0xF9BA, 0xF9C5, 28},  {0xF9C6, 0xF9C6, 33},
    {0xF9C7, 0xF9CB, 29},  {0xF9CC, 0xF9CF, 30},  {0xF9D0, 0xF9D0, 31},  {0xF9D1, 0xF9D1, 32},
    {0xF9D2, 0xF9D2, 33},  {0xF9D3, 0xF9D3, 35},  {0xF9D4, 0xF9D4, 36},  {0xF9D5, 0xF9D5, 48},
    {0xF9D6, 0xF9D6, 13},  {0xF9D7, 0xF9D7, 16},  {0xF9D8, 0xF9D8, 13},  {0xF9D9, 0xF9D9, 16},
    {0xF9DA, 0xF9DA, 9},   {0xF9DB, 0xF9DB, 12},  {0xF9DC, 0xF9DC, 14},
};

// Evaluated at compile time: every range must start above the end of the one before it, which both
// the upper_bound search and the one-range check in StrokeCount depend on.
constexpr bool SortedApart() {
  for (size_t i = 1; i < std::size(kStrokeRanges); ++i)
    if (kStrokeRanges[i].first <= kStrokeRanges[i - 1].last) return false;
  return true;
}
static_assert(SortedApart(), "StrokeCount searches the ranges by their first code");

// The second-byte ranges of a Big5 two-byte code.
bool IsBig5Trail(unsigned byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE); }

}  // namespace

unsigned AnsiCode(std::string_view character) {
  const std::string bytes = ToAnsi(character);
  // One byte gives that byte, and two bytes with a high lead give lead<<8|trail. Anything else,
  // including an empty conversion, gives '?' (63).
  if (bytes.size() == 1) return static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) >= 0x80)
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[0])) << 8 | static_cast<unsigned char>(bytes[1]);
  return '?';
}

std::string AnsiChar(unsigned code) {
  // Only the low 16 bits count. Codes below 0x80 become one ASCII character without conversion,
  // and codes 0x80–0xFF make a single byte.
  code &= 0xFFFF;
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  std::string bytes;
  if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
  bytes.push_back(static_cast<char>(code & 0xFF));
  // Only a character that converts back to the same code is the one with that code.
  std::string text = FromAnsi(bytes);
  // A code that does not convert back to itself, or that decodes to several characters, gives "?".
  return CharCount(text) == 1 && ToAnsi(text) == bytes ? text : "?";
}

std::string Utf16LeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::string_view ch : SplitChars(text)) {
    // A character that is not one valid sequence is written as '?'.
    char32_t cp = Utf8SequenceAt(ch, 0) == ch.size() ? DecodeUtf8(ch) : U'?';
    // Example: U+1F600 leaves 0xF600 after the subtraction, which gives the surrogates 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10));
      AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
  }
  return out;
}

std::string AnsiFieldTrim(std::string_view bytes, long first, long count) {
  // Unlike AnsiField, NULs are kept, so only the blanks TrimSpaces removes are trimmed.
  return Trap("AnsiFieldTrim", Report::None, std::string(),
              [&] { return std::string(TrimSpaces(DecodeField(MidBytes(bytes, first, count), false))); });
}

std::string AnsiField(std::string_view bytes, long first, long count) {
  return Trap("AnsiField", Report::None, std::string(),
              [&] { return DecodeField(MidBytes(bytes, first, count), true); });
}

std::string AnsiTextTrim(std::string_view bytes) {
  return Trap("AnsiTextTrim", Report::None, std::string(), [&] { return std::string(TrimSpaces(DecodeField(bytes, true))); });
}

std::string ZeroPadAnsi(const std::string& value, int width) {
  return Trap("ZeroPadAnsi", Report::None, std::string(), [&] {
    // A width of zero or less gives "" instead of a string of zeros.
    if (width <= 0) return std::string();
    std::string bytes = ToAnsi(value);
    // Counted in ANSI bytes and cut on the right. Example: "12345" with width 3 gives "123", and
    // "7" gives "007".
    if (bytes.size() > static_cast<size_t>(width)) bytes.resize(static_cast<size_t>(width));
    return std::string(static_cast<size_t>(width) - bytes.size(), '0') + FromAnsi(bytes);
  });
}

std::string ZeroPadAnsi(long long value, int width) { return ZeroPadAnsi(std::to_string(value), width); }

std::string InvPrinter_getAnsiSubStr(const std::string& text, short width, std::string& rest) {
  return Trap("InvPrinter_getAnsiSubStr", Report::Shown, std::string(), [&] {
    const std::string source = ToAnsi(text);
    const size_t columns = width > 0 ? static_cast<size_t>(width) : 0;
    std::string out;
    out.reserve(columns);
    size_t src = 0;
    // Fills exactly columns bytes; once the source runs out, the rest is padded with blanks.
    while (out.size() < columns) {
      if (src >= source.size()) {
        out.push_back(' ');
        continue;
      }
      const bool lead = static_cast<unsigned char>(source[src]) >= 0x80;
      // Example: width 5 and source "AB" followed by two two-byte characters gives A, B and the
      // first character (4 bytes). The next lead byte would land in the last column, so a blank
      // goes there, and rest starts with that character.
      if (lead && out.size() + 1 == columns) {
        out.push_back(' ');  // half a character does not print: it stays for the next line
      } else if (lead && src + 1 < source.size()) {
        out.append(source, src, 2);
        src += 2;
      } else {
        // Covers single-byte characters and a lead byte that is the source's last byte, which is
        // copied alone.
        out.push_back(source[src++]);
      }
    }
    // rest is only assigned when source bytes remain; otherwise it keeps whatever the caller
    // passed in.
    if (src < source.size()) rest = FromAnsi(std::string_view(source).substr(src));
    return FromAnsi(out);
  });
}

int StrokeCount(std::string_view text) {
  if (text.empty()) return 0;
  // Only the first character counts. Its low byte must be a Big5 trail byte, so '?' (0x3F) from an
  // unconvertible character gives 0.
  const unsigned code = AnsiCode(SplitChars(text).front());
  if (!IsBig5Trail(code & 0xFF)) return 0;
  // upper_bound finds the first range that starts above the code, so the range before it is the
  // only one that can hold the code. Example: 0xA4A1 falls in {0xA4A1, 0xA4FD} and gives 4, while
  // 0xC6A2 lies past {0xC6A1, 0xC6A1} and gives 0.
  auto it = std::upper_bound(std::begin(kStrokeRanges), std::end(kStrokeRanges), code,
                             [](unsigned c, const StrokeRange& r) { return c < r.first; });
  if (it == std::begin(kStrokeRanges)) return 0;
  --it;
  return code <= it->last ? it->strokes : 0;
}

}  // namespace backroom
