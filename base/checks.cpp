/*
 * Checks typed numbers against display formats, checks business numbers, card schemes and single
 * bits, and writes capital numerals. IdCkNum first checks the text and the widths, then hands the
 * text to FormatNumberText. That function strips redundant zeros and splits the format at its
 * point between FormatIntegerPart and FormatDecimalPart. Every public function runs inside Trap
 * with a fallback value.
 */
#include "base/checks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/chars.h"
#include "base/error.h"
#include "base/log.h"

namespace backroom {
namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsPlaceholder(std::string_view c) { return c == "0" || c == "#"; }

// The format's integer part right-aligned on its placeholders: digits beyond the placeholders go
// before the first one, "0" places are always filled, "," anywhere asks for thousands grouping.
std::string FormatIntegerPart(std::string digits, const std::vector<std::string_view>& fmt) {
  // Example: digits "1234567" with format "#,##0" give 4 placeholders, firstZero 3 and grouping
  // on. Walking right to left gives 7, 6, 5, 4, then the overflow 3, 2, 1, with "," before each
  // fourth digit, so the result is "1,234,567".
  size_t placeholders = 0, firstZero = std::string::npos;
  bool grouping = false;
  for (std::string_view c : fmt) {
    if (c == "0" && firstZero == std::string::npos) firstZero = placeholders;
    placeholders += IsPlaceholder(c);
    grouping = grouping || c == ",";
  }
  // The places from the first "0" to the right end must all hold digits: "#0#" keeps at least 2,
  // and "" under "#,##0" becomes "0".
  const size_t minDigits = firstZero == std::string::npos ? 0 : placeholders - firstZero;
  if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');

  std::vector<std::string_view> reversed;  // pieces from right to left
  size_t left = digits.size(), emitted = 0;
  auto emitDigit = [&] {
    if (grouping && emitted > 0 && emitted % 3 == 0) reversed.push_back(",");
    reversed.push_back(std::string_view(digits).substr(--left, 1));
    ++emitted;
  };
  if (placeholders == 0)
    while (left > 0) emitDigit();
  size_t seen = 0;
  for (auto it = fmt.rbegin(); it != fmt.rend(); ++it) {
    if (IsPlaceholder(*it)) {
      if (left > 0) emitDigit();
      if (++seen == placeholders)
        while (left > 0) emitDigit();
    } else if (*it != ",") {
      reversed.push_back(*it);
    }
  }
  std::string out;
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out += *it;
  return out;
}

// The decimals left to right on the format's placeholders (right after the point when it has none),
// "0" places filled with zeros.
std::string FormatDecimalPart(std::string digits, const std::vector<std::string_view>& fmt) {
  size_t placeholders = 0, required = 0;
  for (std::string_view c : fmt)
    if (IsPlaceholder(c)) {
      ++placeholders;
      if (c == "0") required = placeholders;
    }
  // Zeros pad up to the last "0" place: "5" under "00#" gives "50". With no placeholder, the
  // digits go before any literals.
  if (digits.size() < required) digits.append(required - digits.size(), '0');
  std::string out = placeholders == 0 ? digits : "";
  size_t next = 0, seen = 0;
  for (std::string_view c : fmt) {
    if (IsPlaceholder(c)) {
      if (next < digits.size()) out += digits[next++];
      // Digits beyond the last placeholder are kept, not rounded away: the text is what was typed.
      if (++seen == placeholders) {
        out += digits.substr(next);
        next = digits.size();
      }
    } else if (c != ",") {
      out += c;
    }
  }
  return out;
}

// text: an optional sign, digits, at most one point (checked by the caller).
std::string FormatNumberText(std::string_view text, const std::vector<std::string_view>& fmt) {
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string intDigits(text.substr(0, point));
  std::string decDigits(point == std::string_view::npos ? "" : text.substr(point + 1));
  // The integer's leading zeros and the decimals' trailing zeros are dropped ("-007.50" becomes 7
  // and 5). Digits that are all zeros are erased entirely, because find returns npos.
  intDigits.erase(0, std::min(intDigits.find_first_not_of('0'), intDigits.size()));
  decDigits.erase(decDigits.find_last_not_of('0') + 1);
  if (intDigits.empty() && decDigits.empty()) negative = false;  // -0 is 0

  auto fmtPoint = std::find(fmt.begin(), fmt.end(), std::string_view("."));
  std::string out = negative ? "-" : "";
  out += FormatIntegerPart(intDigits, {fmt.begin(), fmtPoint});
  if (fmtPoint != fmt.end()) out += "." + FormatDecimalPart(decDigits, {fmtPoint + 1, fmt.end()});
  return out;
}

// A text that is one number: blanks, a sign, digits with an optional point, an optional exponent.
bool TextIsNumber(std::string_view s) {
  s = TrimSpaces(s);
  size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && IsDigitChar(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && IsDigitChar(s[i]); ++i) ++digits;
  // "1." and ".5" count as numbers, while "." and "e5" do not. An exponent needs at least one
  // digit after its optional sign.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size() || !IsDigitChar(s[i])) return false;
    while (i < s.size() && IsDigitChar(s[i])) ++i;
  }
  return i == s.size();
}

}  // namespace

int16_t IdCkNum(std::string_view text, std::string_view format, std::string& formatted) {
  // Cleared before the work, so every failing path leaves it empty.
  formatted.clear();
  return Trap("IdCkNum", Report::Shown, int16_t{1}, [&]() -> int16_t {
    std::string t(TrimSpaces(text));
    const std::string_view f = TrimSpaces(format);
    size_t digits = 0, points = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (IsDigitChar(c)) ++digits;
      else if (c == '.') ++points;
      else if (!((c == '+' || c == '-') && i == 0)) return 1;
    }
    // A second point makes the text no number at all.
    if (points > 1) return 1;
    // A text with no digit, such as "", "-" or ".", is taken as "0".
    if (digits == 0) t = "0";
    if (f.empty()) return 1;

    const size_t tPoint = t.find('.');
    // A leading sign takes one integer place, so "-123" does not fit "###".
    const long textInt = static_cast<long>(tPoint == std::string::npos ? t.size() : tPoint);
    const long textDec = static_cast<long>(tPoint == std::string::npos ? 0 : t.size() - tPoint - 1);
    const auto fmt = SplitChars(f);
    auto fPoint = std::find(fmt.begin(), fmt.end(), std::string_view("."));
    const long commas = std::count(fmt.begin(), fmt.end(), std::string_view(","));
    // Every comma in the format is subtracted from the integer places, and every character after
    // the point counts as a decimal place. "#,##0.00" allows 4 integer and 2 decimal places, so
    // "12345.6" fails.
    const long fmtInt = static_cast<long>(fPoint - fmt.begin()) - commas;
    const long fmtDec = fPoint == fmt.end() ? 0 : static_cast<long>(fmt.end() - fPoint - 1);
    if (fmtInt <= 0 && fmtDec <= 0) return 1;
    if (textInt > fmtInt || textDec > fmtDec) return 1;

    formatted = FormatNumberText(t, fmt);
    return 0;
  });
}

bool basBase_CheckBNO(const Value& value) {
  return Trap("basBase_CheckBNO", Report::Shown, false, [&] {
    const std::string s = value.ToText();
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), IsDigitChar)) return false;
    static constexpr int kWeights[] = {1, 2, 1, 2, 1, 2, 4, 1};
    const bool seventhIsSeven = s[6] == '7';
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
      const int product = (s[i] - '0') * kWeights[i];
      // With a 7 in the seventh place its product 28 (2+8=10) may count as 1 or 0: both are tried.
      if (i == 6 && seventhIsSeven) continue;
      // Each product adds the sum of its digits, so 9 × 4 = 36 adds 9.
      sum += product / 10 + product % 10;
    }
    // With a 7 in the seventh place, the skipped 28 may count as 0 or as 1, so either sum passes.
    return sum % 10 == 0 || (seventhIsSeven && (sum + 1) % 10 == 0);
  });
}

std::string basBase_getCreditCardType(const Value& number) {
  return Trap("basBase_getCreditCardType", Report::Shown, std::string(), [&]() -> std::string {
    const std::string s = number.ToText();
    const size_t length = CharCount(s);
    if (length < 13) return "";
    // The leading n characters as a number, or -1 when they are not all digits.
    auto lead = [&](size_t n) {
      int v = 0;
      for (size_t i = 0; i < n; ++i) {
        if (!IsDigitChar(s[i])) return -1;
        v = v * 10 + (s[i] - '0');
      }
      return v;
    };
    const std::string_view sv = s;
    if (length == 16 && sv.starts_with("4")) return "VISA";
    if (length == 16 && lead(2) >= 51 && lead(2) <= 55) return "Master";
    // Any 15-character number from 340 to 379 is "AE" before the JCB prefixes are tried.
    if (length == 15 && lead(3) >= 340 && lead(3) <= 379) return "AE";
    if (length == 15 && (sv.starts_with("1800") || sv.starts_with("2131"))) return "JCB";
    if (length == 16 && sv.starts_with("3")) return "JCB";
    if (length == 16 && sv.starts_with("62")) return "UC";
    return "";
  });
}

bool GetBit(double number, int position, int& bit) {
  return Trap("GetBit", Report::Shown, false, [&] {
    if (position < 0 || position > 7) return false;
    if (!std::isfinite(number)) Raise(kErrOverflow, "Overflow");
    // Dividing by 2^position and truncating shifts the chosen bit to the units place. For 6,
    // position 1 gives 3 and bit 1, and position 0 gives bit 0.
    const double whole = std::trunc(number / std::ldexp(1.0, position));
    // fmod keeps the sign, so an odd negative whole (-3 gives -1) still yields bit 1.
    bit = std::fmod(whole, 2.0) != 0 ? 1 : 0;
    return true;
  });
}

std::string basBase_Num2Cstr8(const Value& value) {
  return Trap("basBase_Num2Cstr8", Report::Shown, std::string(), [&]() -> std::string {
    const std::string* text = value.If<std::string>();
    if (!value.IsNumber() && !(text && TextIsNumber(*text))) return "";
    const std::string s = value.ToText();
    const size_t length = CharCount(s);
    if (length > 8) Raise(kErrInvalidCall, "Invalid procedure call or argument");
    static constexpr const char* kNumerals[] = {"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"};
    std::string out;
    // Padding counts every character of the text, but only digits produce numerals. "12.5" gives
    // four 零 and then 壹貳伍.
    for (size_t i = length; i < 8; ++i) out += kNumerals[0];
    for (char c : s)
      if (IsDigitChar(c)) out += kNumerals[c - '0'];
    return out;
  });
}

}  // namespace backroom
