// IdCkNum on any typed text and format (split at the first newline): 0 or 1, nothing formatted on
// 1, and on 0 the formatted value holds the typed digits without loss.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/checks.h"
#include "base/error.h"

namespace {

std::string SignificantDigits(const std::string& s) {
  std::string digits;
  for (char c : s)
    if (c >= '0' && c <= '9') digits += c;
  digits.erase(0, digits.find_first_not_of('0') == std::string::npos ? digits.size() : digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string text = input.substr(0, cut);
  const std::string format = cut == std::string::npos ? "#,##0.00" : input.substr(cut + 1);
  std::string formatted = "x";
  ClearErr();
  const int16_t result = IdCkNum(text, format, formatted);
  if (Err().number != 0) __builtin_trap();  // nothing here may fail inside
  if (result != 0 && result != 1) __builtin_trap();
  if (result == 1 && !formatted.empty()) __builtin_trap();
  // Digits inside the format's literals would blur the comparison.
  if (result == 0 && format.find_first_of("123456789") == std::string::npos &&
      SignificantDigits(formatted) != SignificantDigits(text))
    __builtin_trap();
  return 0;
}
