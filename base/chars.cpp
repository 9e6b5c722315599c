#include "base/chars.h"

namespace backroom {
namespace {

bool StartsChar(std::string_view text, size_t i) {
  return i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}

}  // namespace

std::vector<std::string_view> SplitChars(std::string_view utf8) {
  std::vector<std::string_view> chars;
  size_t start = 0;
  for (size_t i = 1; i <= utf8.size(); ++i) {
    if (i == utf8.size() || StartsChar(utf8, i)) {
      chars.push_back(utf8.substr(start, i - start));
      start = i;
    }
  }
  return chars;
}

size_t CharCount(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) n += StartsChar(utf8, i);
  return n;
}

std::string_view TrimSpaces(std::string_view text, bool leading, bool trailing) {
  if (leading) {
    size_t b = text.find_first_not_of(' ');
    text.remove_prefix(b == std::string_view::npos ? text.size() : b);
  }
  if (trailing) {
    size_t e = text.find_last_not_of(' ');
    text = text.substr(0, e == std::string_view::npos ? 0 : e + 1);
  }
  return text;
}

}  // namespace backroom
