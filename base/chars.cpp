/*
 * Splits, counts and cuts UTF-8 texts by character, and trims blanks. CharLength decides where
 * each character ends, so all three character functions agree on the same boundaries, even for
 * malformed bytes.
 */
#include "base/chars.h"

namespace backroom {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes of the character at i: its lead's length when the continuation bytes are there, else 1,
// so that bad bytes never swallow the character after them.
size_t CharLength(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // Leads 0xF0–0xF7 want 4 bytes, 0xE0 and up 3, 0xC0 and up 2, and anything else 1; only
  // continuation bytes that are present are taken. "C3 41" splits as C3 then 41, and a lead of
  // 0xF8 or more stands alone.
  const size_t want = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < want && i + n < text.size() && IsContinuation(static_cast<unsigned char>(text[i + n]))) ++n;
  return lead >= 0xF8 ? 1 : n;
}

}  // namespace

std::vector<std::string_view> SplitChars(std::string_view utf8) {
  std::vector<std::string_view> chars;
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = CharLength(utf8, i);
    chars.push_back(utf8.substr(i, n));
    i += n;
  }
  return chars;
}

size_t CharCount(std::string_view utf8) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); i += CharLength(utf8, i)) ++count;
  return count;
}

std::string LeftChars(std::string_view utf8, size_t n) {
  size_t i = 0;
  for (size_t count = 0; count < n && i < utf8.size(); ++count) i += CharLength(utf8, i);
  return std::string(utf8.substr(0, i));
}

std::string_view TrimSpaces(std::string_view text, bool leading, bool trailing) {
  if (leading) {
    size_t b = text.find_first_not_of(' ');
    // A text of blanks only becomes empty; the result views the caller's text.
    text.remove_prefix(b == std::string_view::npos ? text.size() : b);
  }
  if (trailing) {
    size_t e = text.find_last_not_of(' ');
    text = text.substr(0, e == std::string_view::npos ? 0 : e + 1);
  }
  return text;
}

}  // namespace backroom
