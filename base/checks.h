#pragma once
// Identity and number checks of data entry and printouts: a typed number against a numeric display
// format, the Taiwanese unified business number, the card scheme of a card number, one bit of a
// byte, and an amount in Chinese capital numerals. Pure functions; none raises.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/value.h"

namespace backroom {

// 0 when the typed text fits the numeric format (such as #,##0.00) and formatted holds it written with
// that format; 1 when it does not (formatted is then ""). Only digits, a leading sign and one point
// are accepted; a text with no digit counts as 0.
int16_t IdCkNum(std::string_view text, std::string_view format, std::string& formatted);

// The checksum of the 8-digit unified business number (統一編號).
bool basBase_CheckBNO(const Value& value);

// "VISA", "Master", "AE", "JCB", "UC" by length and leading digits, or "".
std::string basBase_getCreditCardType(const Value& number);

// false (bit untouched) when position is outside 0..7; else bit = (whole part of number / 2^position)
// mod 2, always 0 or 1.
bool GetBit(double number, int position, int& bit);

// The characters of a number as capital numerals (壹貳參…), padded in front with 零 to 8 for the
// length of its text; "" when the value is not numeric or its text is longer than 8 characters.
std::string basBase_Num2Cstr8(const Value& value);

}  // namespace backroom
