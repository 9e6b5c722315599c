/*
 * Keeps calendar dates and times checked to years 1 to 9999 and does date arithmetic by converting
 * to a count of days since 1970-01-01 and back. It formats dates from y/m/d/h/n/s templates and
 * parses date texts with an optional time. Value's conversions to number, text and date build on
 * these functions. DateTime::Make is the checked way in, and every other constructor use here
 * starts from values that are already valid.
 */
#include "base/value.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "base/error.h"
#include "base/number_text.h"

namespace backroom {
namespace {

constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must already be 1 to 12; callers check it before indexing.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(int y, int m, int d) {
  // Counting the year from March puts the leap day last. Example: 1970-01-01 gives 719468 − 719468
  // = 0, and 2000-03-01 gives 11017.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  // The inverse of DaysFromCivil: adding 719468 counts from 0000-03-01, then era, year of era and
  // March-based day of year are peeled off in turn.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

[[noreturn]] void RaiseDateOverflow() { Raise(kErrInvalidCall, "Invalid procedure call or argument"); }

void AppendPadded(std::string& out, int value, int width) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out.append(buf, static_cast<size_t>(n));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads 1..maxDigits digits at pos; -1 when there are none or too many.
int ReadDigits(std::string_view text, size_t& pos, size_t maxDigits, size_t* count = nullptr) {
  size_t start = pos;
  int value = 0;
  // Up to maxDigits + 1 digits are read so that a longer run is seen and rejected: "12345" with
  // maxDigits 4 gives -1.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < maxDigits + 1) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  size_t n = pos - start;
  if (count) *count = n;
  return n == 0 || n > maxDigits ? -1 : value;
}

std::optional<DateTime> ParseDateText(std::string_view text, bool slashDateOnly) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return std::nullopt;
  text = text.substr(b, text.find_last_not_of(" \t") - b + 1);

  size_t pos = 0, yearDigits = 0;
  int year = ReadDigits(text, pos, 4, &yearDigits);
  if (year < 0 || pos >= text.size()) return std::nullopt;
  const char sep = text[pos];
  // The month must be followed by the same separator, so "2024-03/15" is rejected.
  if (slashDateOnly ? sep != '/' : sep != '/' && sep != '-' && sep != '.') return std::nullopt;
  ++pos;
  int month = ReadDigits(text, pos, 2);
  if (month < 0 || pos >= text.size() || text[pos] != sep) return std::nullopt;
  ++pos;
  int day = ReadDigits(text, pos, 2);
  if (day < 0) return std::nullopt;
  // Years of one or two digits fall in a window: 0 to 29 become 2000 to 2029 and 30 to 99 become
  // 1930 to 1999, so "24/3/15" is 2024-03-15; three digits, as in "024", stay year 24.
  if (yearDigits <= 2) year += year < 30 ? 2000 : 1900;

  int hour = 0, minute = 0, second = 0;
  if (pos < text.size()) {
    // Slash dates allow nothing after the day; otherwise a time needs a blank before it, and the
    // seconds may be left out, as in "2024/03/15 9:05".
    if (slashDateOnly || (text[pos] != ' ' && text[pos] != '\t')) return std::nullopt;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    hour = ReadDigits(text, pos, 2);
    if (hour < 0 || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    minute = ReadDigits(text, pos, 2);
    if (minute < 0) return std::nullopt;
    if (pos < text.size()) {
      if (text[pos] != ':') return std::nullopt;
      ++pos;
      second = ReadDigits(text, pos, 2);
      if (second < 0 || pos != text.size()) return std::nullopt;
    }
  }
  // Make checks the ranges, so a well-formed "2023/02/29" still gives nullopt.
  return DateTime::Make(year, month, day, hour, minute, second);
}

}  // namespace

std::optional<DateTime> DateTime::Make(int year, int month, int day, int hour, int minute, int second) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59)
    return std::nullopt;
  return DateTime(year, month, day, hour, minute, second);
}

DateTime DateTime::Now() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // A leap second (tm_sec 60) is shown as 59.
  return DateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec);
}

DateTime DateTime::DateOnly() const { return DateTime(year_, month_, day_, 0, 0, 0); }

int DateTime::Weekday() const {
  long long days = DaysFromCivil(year_, month_, day_);
  // Monday is 1 and Sunday 7: 1970-01-01 gives (0 + 3) % 7 + 1 = 4.
  return static_cast<int>(((days % 7 + 7) % 7 + 3) % 7 + 1);  // 1970-01-01 was a Thursday
}

DateTime DateTime::AddDays(long long days) const {
  static const long long kFirst = DaysFromCivil(kMinYear, 1, 1), kLast = DaysFromCivil(kMaxYear, 12, 31);
  long long here = DaysFromCivil(year_, month_, day_);
  // The check is made before adding, so the sum cannot overflow and the result stays between
  // 0001-01-01 and 9999-12-31.
  if (days < kFirst - here || days > kLast - here) RaiseDateOverflow();
  int y, m, d;
  CivilFromDays(here + days, y, m, d);
  return DateTime(y, m, d, hour_, minute_, second_);
}

DateTime DateTime::AddMonths(long long months) const {
  constexpr long long kSpan = (kMaxYear - kMinYear + 1) * 12LL;
  if (months <= -kSpan || months >= kSpan) RaiseDateOverflow();
  long long index = year_ * 12LL + (month_ - 1) + months;
  int y = static_cast<int>(index / 12), m = static_cast<int>(index % 12) + 1;
  // Integer division truncates toward zero, so a negative index is rejected on its own; 0001-01
  // minus one month gives year 0, which is also rejected.
  if (index < 0 || y < kMinYear || y > kMaxYear) RaiseDateOverflow();
  // The day is clamped to the target month: January 31 plus one month is February 28, or 29 in a
  // leap year.
  int d = day_ > DaysInMonth(y, m) ? DaysInMonth(y, m) : day_;
  return DateTime(y, m, d, hour_, minute_, second_);
}

std::string DateTime::Format(std::string_view tmpl) const {
  std::string out;
  out.reserve(tmpl.size() + 4);
  bool lastWasHour = false;
  size_t i = 0;
  while (i < tmpl.size()) {
    const char c = Lower(tmpl[i]);
    size_t run = 1;
    while (i + run < tmpl.size() && Lower(tmpl[i + run]) == c) ++run;
    switch (c) {
      case 'y':
        // Only 4 or 2 y's are consumed, so "yyyyy" gives the year followed by a literal y.
        if (run >= 4) { AppendPadded(out, year_, 4); run = 4; }
        else if (run >= 2) { AppendPadded(out, year_ % 100, 2); run = 2; }
        else out += tmpl[i];  // a lone y is not ours
        lastWasHour = false;
        break;
      case 'm': {
        run = run >= 2 ? 2 : 1;
        size_t next = i + run;
        while (next < tmpl.size() && !((tmpl[next] | 0x20) >= 'a' && (tmpl[next] | 0x20) <= 'z')) ++next;
        // m means minutes right after an h token, with only non-letters between them, or when the
        // next letter is s; in "hh:mm" it is minutes and in "mm/dd" it is the month.
        const bool minute = lastWasHour || (next < tmpl.size() && Lower(tmpl[next]) == 's');
        AppendPadded(out, minute ? minute_ : month_, static_cast<int>(run));
        lastWasHour = false;
        break;
      }
      case 'd': case 'h': case 'n': case 's': {
        run = run >= 2 ? 2 : 1;
        int v = c == 'd' ? day_ : c == 'h' ? hour_ : c == 'n' ? minute_ : second_;
        AppendPadded(out, v, static_cast<int>(run));
        lastWasHour = c == 'h';
        break;
      }
      default:
        out += tmpl[i];
        run = 1;
    }
    i += run;
  }
  return out;
}

std::string DateTime::ToText() const { return Format(HasTime() ? "yyyy/mm/dd hh:nn:ss" : "yyyy/mm/dd"); }

std::optional<DateTime> ParseDate(std::string_view text) { return ParseDateText(text, false); }
std::optional<DateTime> ParseSlashDate(std::string_view text) { return ParseDateText(text, true); }

std::string NumberToText(double value) {
  if (value == 0) return "0";  // also -0
  char buf[40];
  // Fifteen significant digits, with E upper-cased afterwards: 1e20 gives "1E+20" and 1.0/3 gives
  // "0.333333333333333".
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string out(buf, r.ptr);
  for (char& ch : out)
    if (ch == 'e') ch = 'E';
  return out;
}

double Value::ToNumber() const {
  if (auto i = If<int64_t>()) return static_cast<double>(*i);
  if (auto d = If<double>()) return *d;
  if (auto s = If<std::string>()) return Val(*s);
  return Val(ToText());
}

std::string Value::ToText() const {
  switch (kind()) {
    case Kind::Null: return "";
    case Kind::Integer: return std::to_string(*If<int64_t>());
    case Kind::Double: return NumberToText(*If<double>());
    case Kind::Text: return *If<std::string>();
    case Kind::Date: return If<DateTime>()->ToText();
    case Kind::Boolean: return *If<bool>() ? "True" : "False";
    case Kind::Bytes: return std::string(If<Bytes>()->begin(), If<Bytes>()->end());
  }
  return "";
}

std::optional<DateTime> Value::AsDate() const {
  if (auto d = If<DateTime>()) return *d;
  // Only dates and texts can give a date; a text is read by ParseDate with /, - or . as separator,
  // and numbers give nullopt.
  if (auto s = If<std::string>()) return ParseDate(*s);
  return std::nullopt;
}

}  // namespace backroom
