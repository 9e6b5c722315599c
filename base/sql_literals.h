#pragma once
// SQL literals and dates: quoting texts and dates for the SQL that the module set builds by
// concatenation, the stored date text "YYYY/MM/DD" against the display format of gCalendar, ROC
// (Minguo) date texts and the Chinese weekday. All are pure functions of their arguments and of
// gCalendar, gDateSep and gDBDateQuote; none raises.
#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"

namespace backroom {

// The value's text with every apostrophe doubled, blanks (spaces) trimmed at both ends, in
// apostrophes: O'Neil gives 'O''Neil', null gives ''. Numbers are quoted as their text.
std::string SQLQuote(const Value& value);
// The same literal as a text value.
Value SQLQuoteV(const Value& value);
// As SQLQuoteV, trimming trailing blanks only: "  12 " gives '  12'.
Value SQLQuoteR(const Value& value);

// A date-time literal for the current database type: gDBDateQuote + "YYYY/MM/DD hh:mm:ss" +
// gDBDateQuote, or the TO_DATE(…) form when gDBDateQuote is "TO_DATE" or provider is "MSDAORA".
// "NULL" when the value does not read as a date. The literal is always rebuilt from the date read,
// never pasted from the caller's text.
std::string QuotDate(const Value& value, const std::optional<std::string>& provider = std::nullopt);

// What a user typed in the display format (gCalendar) as the stored "YYYY/MM/DD", or "".
std::string DBDateSave(std::string_view text);
// A date in the display format (format, or gCalendar when omitted), or "" when value is not a date.
std::string DBDateDisp(const Value& value, const std::optional<std::string>& format = std::nullopt);
// 6 characters become 2+sep+2+sep+2, 8 become 4+sep+2+sep+2 (sep is gDateSep); a text that already
// holds gDateSep comes back unchanged; other lengths give "".
std::string dateAddSep(std::string_view text);

// ROC date texts of date, or of today when omitted: the ROC year (Gregorian − 1911, at least two
// digits) followed by "MMDD" (ROCDate6, ROCSDate), "/MM/DD" (ROCDate8) or "年MM月DD日" (ROCDate12;
// a null date gives "  年  月  日"). A value that is not a date gives "".
std::string ROCDate6(const std::optional<Value>& date = std::nullopt);
std::string ROCSDate(const std::optional<Value>& date = std::nullopt);
std::string ROCDate8(const std::optional<Value>& date = std::nullopt);
std::string ROCDate12(const std::optional<Value>& date = std::nullopt);
// "113/03/15" (9 characters) or "99/12/31" (8 characters), any separators, as "YYYY/MM/DD"; "" otherwise.
std::string ROC2AD(std::string_view text);

// The weekday of a date as one Chinese character, Monday "一" … Sunday "日"; "" for a non-date.
std::string basBase_CWeekDay(const Value& value);

}  // namespace backroom
