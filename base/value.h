#pragma once
// Dates and field values. DateTime is a calendar date and a time of day to the second; Value is the
// variant that database fields, settings and the operations' "any value" arguments carry.
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace backroom {

class DateTime {
 public:
  // 1899/12/30 00:00:00, the zero of the Windows date type.
  constexpr DateTime() = default;

  // nullopt unless year 1..9999, a real day of that month, hour 0..23, minute and second 0..59.
  static std::optional<DateTime> Make(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0);
  // The local clock.
  static DateTime Now();

  int Year() const { return year_; }
  int Month() const { return month_; }
  int Day() const { return day_; }
  int Hour() const { return hour_; }
  int Minute() const { return minute_; }
  int Second() const { return second_; }
  bool HasTime() const { return hour_ != 0 || minute_ != 0 || second_ != 0; }
  DateTime DateOnly() const;

  // 1 = Monday … 7 = Sunday.
  int Weekday() const;
  // Raise a Failure when the result leaves years 1..9999. Adding months keeps the day, or takes the
  // last day of the month when the month is shorter (1/31 plus one month is 2/28 or 2/29).
  DateTime AddDays(long long days) const;
  DateTime AddMonths(long long months) const;

  // Fills a template: yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s (any letter case; hh is the 24-hour
  // clock). mm and m are minutes right after an hour or right before seconds, else the month.
  // Every other character is written as it is, "/" and ":" included.
  std::string Format(std::string_view tmpl) const;
  // "YYYY/MM/DD hh:mm:ss", or "YYYY/MM/DD" when the time is 00:00:00.
  std::string ToText() const;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  constexpr DateTime(int y, int mo, int d, int h, int mi, int s)
      : year_(static_cast<int16_t>(y)), month_(static_cast<uint8_t>(mo)), day_(static_cast<uint8_t>(d)),
        hour_(static_cast<uint8_t>(h)), minute_(static_cast<uint8_t>(mi)), second_(static_cast<uint8_t>(s)) {}
  int16_t year_ = 1899;
  uint8_t month_ = 12, day_ = 30, hour_ = 0, minute_ = 0, second_ = 0;
};

// "Reads as a date": year, month and day separated by "/", "-" or "." (the same character twice),
// optionally followed by blanks and hh:mm or hh:mm:ss; blanks around the whole are ignored.
// A year of one or two digits is taken as 2000-2029 (00-29) or 1930-1999 (30-99), as Windows does;
// three or four digits are the year itself. Impossible dates (2024/02/30, 25:00) give nullopt.
std::optional<DateTime> ParseDate(std::string_view text);
// Stricter: a date only, its parts separated by "/" (the stored and typed form).
std::optional<DateTime> ParseSlashDate(std::string_view text);

// A number as Windows prints it in a plain text conversion: 12, 1.5, 0.3, 1E+20, 1E-05
// (15 significant digits, no trailing zeros).
std::string NumberToText(double value);

using Bytes = std::vector<std::uint8_t>;

class Value {
 public:
  enum class Kind : uint8_t { Null, Integer, Double, Text, Date, Boolean, Bytes };

  Value() = default;
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T v) : v_(static_cast<int64_t>(v)) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(DateTime v) : v_(v) {}
  Value(Bytes v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }
  // The stored alternative, or nullptr: If<int64_t>(), If<double>(), If<std::string>(), If<DateTime>(),
  // If<bool>(), If<Bytes>().
  template <class T>
  const T* If() const { return std::get_if<T>(&v_); }

  // "Read as a number": numbers as they are; anything else is its text read by Val, so null, a
  // Boolean and a text without a leading number give 0, and a date gives its year.
  double ToNumber() const;
  // "As text": null "", numbers by NumberToText, "True"/"False", dates by DateTime::ToText, bytes
  // copied as they are (no code page conversion: that belongs to the boundary that made them).
  std::string ToText() const;
  // "Reads as a date": a date, or a text that ParseDate reads. Numbers and Booleans are not dates.
  std::optional<DateTime> AsDate() const;
  bool ReadsAsDate() const { return AsDate().has_value(); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string, DateTime, bool, Bytes> v_;
};

}  // namespace backroom
