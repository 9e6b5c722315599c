/*
 * Reads the leading number of a text: blanks and tabs, a sign, digits, one decimal point, then an
 * exponent only when digits follow it.
 */
#include "base/number_text.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace backroom {

double Val(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // "-" and "." have no digits and give 0; "  -12.5e3kg" passes "-12.5e3" to strtod and gives
  // -12500, while "3e" gives 3.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  return std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

}  // namespace backroom
