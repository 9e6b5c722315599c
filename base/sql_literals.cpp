/*
 * Builds SQL literal text from Values and converts dates between Gregorian text and ROC forms,
 * whose year is the Gregorian year minus 1911. The globals gCalendar, gDateSep and gDBDateQuote
 * choose the layouts and the date quoting. Most public functions run their body through Trap with
 * a procedure name and a default result. The ROC formatters share RocText, which takes today when
 * no date is given and raises a type mismatch for a Value that is not a date.
 */
#include "base/sql_literals.h"

#include <cstdlib>
#include <functional>

#include "base/chars.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/log.h"

namespace backroom {
namespace {

constexpr long kErrTypeMismatch = 13;  // the Windows run-time's "Type mismatch"

// Doubles every single quote, then trims, so O'Neil becomes 'O''Neil'; trailing trimming is always
// asked for, leading only when trimLeading, which SQLQuoteR passes as false.
std::string QuoteText(const Value& value, bool trimLeading) {
  const std::string text = value.ToText();
  std::string doubled;
  doubled.reserve(text.size() + 2);
  for (char c : text) {
    doubled += c;
    if (c == '\'') doubled += '\'';
  }
  std::string out = "'";
  out += TrimSpaces(doubled, trimLeading, true);
  out += '\'';
  return out;
}

// 7 gives "07"; two or more digits are left as they are.
std::string Pad2(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// The ROC year with at least two digits; a year before 1912 keeps its sign in front ("-05").
std::string RocYear(const DateTime& d) {
  // 2024 gives "113", 1915 gives "04", 1906 gives "-05".
  int n = d.Year() - 1911;
  return (n < 0 ? "-" : "") + Pad2(std::abs(n));
}

// For 5 March 2024 this is "1130305".
std::string RocMmdd(const DateTime& d) { return RocYear(d) + d.Format("mmdd"); }

std::string StoredForm(const DateTime& d) { return d.Format("yyyy/mm/dd"); }

bool IsDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

// Stops at the end of chars, so a range past it gives a shorter or empty text.
std::string Join(const std::vector<std::string_view>& chars, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count && i < chars.size(); ++i) out += chars[i];
  return out;
}

// A ROC text's piece read as a whole number: digits, blanks allowed around them; -1 otherwise.
int PieceNumber(std::string_view piece) {
  piece = TrimSpaces(piece);
  // More than four characters is refused before the digit loop, which keeps n small.
  if (piece.empty() || piece.size() > 4) return -1;
  int n = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

DateTime RequireDate(const Value& value) {
  auto d = value.AsDate();
  if (!d) Raise(kErrTypeMismatch, "Type mismatch");
  return *d;
}

std::string RocText(std::string_view procName, const std::optional<Value>& date,
                    const std::function<std::string(const DateTime&)>& layout) {
  return Trap(procName, Report::Shown, std::string(), [&] {
    // No date means today; a Value that is not a date raises error 13 inside Trap.
    return layout(date ? RequireDate(*date) : DateTime::Now());
  });
}

}  // namespace

std::string SQLQuote(const Value& value) { return QuoteText(value, true); }

Value SQLQuoteV(const Value& value) { return Value(QuoteText(value, true)); }

Value SQLQuoteR(const Value& value) { return Value(QuoteText(value, false)); }

std::string QuotDate(const Value& value, const std::optional<std::string>& provider) {
  std::string out;
  TrapVoid("QuotDate", Report::Shown, [&] {
    auto d = value.AsDate();
    if (!d) {
      // NULL stays unquoted so the SQL receives a null rather than a text.
      out = "NULL";
      return;
    }
    const std::string text = d->Format("yyyy/mm/dd hh:nn:ss");
    // TO_DATE gets an explicit mask; otherwise gDBDateQuote wraps both sides, so a quote of "'"
    // gives '2024/03/05 14:30:00'.
    if (gDBDateQuote == "TO_DATE" || (provider && *provider == "MSDAORA"))
      out = "TO_DATE('" + text + "','YYYY/MM/DD HH24:MI:SS')";
    else
      out = gDBDateQuote + text + gDBDateQuote;
  });
  return out;
}

std::string DBDateSave(std::string_view text) {
  return Trap("DBDateSave", Report::Shown, std::string(), [&]() -> std::string {
    const std::string_view s = TrimSpaces(text);
    std::optional<DateTime> d;
    if (gCalendar == "CC/MM/DD") {
      // "13/03/05" gives year 13 + 1911 = 1924, the month from characters 3 and 4 and the day from
      // the last two, so "1924/03/05".
      if (CharCount(text) != 8) return "";
      const auto chars = SplitChars(s);
      // Only a two-digit ROC year fits this form.
      if (chars.size() < 2 || !IsDigit(chars[0]) || !IsDigit(chars[1])) return "";
      const int year = (chars[0][0] - '0') * 10 + (chars[1][0] - '0') + 1911;
      const size_t n = chars.size();
      d = ParseSlashDate(std::to_string(year) + "/" + Join(chars, 3, 2) + "/" + Join(chars, n - 2, 2));
    } else if (gCalendar == "YYYY/MM/DD") {
      if (CharCount(text) != 10) return "";
      d = ParseSlashDate(s);
    } else {
      // Two-digit years are taken as 20xx.
      d = ParseSlashDate("20" + std::string(s));
    }
    // Always the stored form, also when the typed text left out leading zeros.
    return d ? StoredForm(*d) : "";
  });
}

std::string DBDateDisp(const Value& value, const std::optional<std::string>& format) {
  return Trap("DBDateDisp", Report::Shown, std::string(), [&]() -> std::string {
    auto d = value.AsDate();
    if (!d) return "";
    // For 5 March 2024 with a "/" separator, CCMMDD gives "1130305" and CC/MM/DD gives
    // "113/03/05"; an unlisted format goes to DateTime::Format on the date part. Matching is
    // case-sensitive.
    const std::string& f = format ? *format : gCalendar;
    const std::string mm = Pad2(d->Month()), dd = Pad2(d->Day());
    if (f == "CCMMDD") return RocYear(*d) + mm + dd;
    if (f == "YYYY/MM") return d->Format("yyyy") + "/" + mm;
    if (f == "YYMMDD") return d->Format("yy") + mm + dd;
    if (f == "CC/MM/DD") return RocYear(*d) + gDateSep + mm + gDateSep + dd;
    if (f == "YYYY/MM/DD") return d->Format("yyyy") + gDateSep + mm + gDateSep + dd;
    if (f == "YY/MM/DD") return d->Format("yy") + gDateSep + mm + gDateSep + dd;
    return d->DateOnly().Format(f);
  });
}

std::string dateAddSep(std::string_view text) {
  return Trap("dateAddSep", Report::Shown, std::string(), [&]() -> std::string {
    // Text already holding the separator comes back unchanged; with "/" as separator, "130305"
    // becomes "13/03/05" and "20240305" becomes "2024/03/05", and any other length gives "".
    if (text.find(gDateSep) != std::string_view::npos) return std::string(text);
    const auto chars = SplitChars(text);
    if (chars.size() == 6) return Join(chars, 0, 2) + gDateSep + Join(chars, 2, 2) + gDateSep + Join(chars, 4, 2);
    if (chars.size() == 8) return Join(chars, 0, 4) + gDateSep + Join(chars, 4, 2) + gDateSep + Join(chars, 6, 2);
    return "";
  });
}

std::string ROCDate6(const std::optional<Value>& date) { return RocText("ROCDate6", date, RocMmdd); }

// Same layout as ROCDate6.
std::string ROCSDate(const std::optional<Value>& date) { return RocText("ROCSDate", date, RocMmdd); }

std::string ROCDate8(const std::optional<Value>& date) {
  return RocText("ROCDate8", date, [](const DateTime& d) { return RocYear(d) + "/" + d.Format("mm/dd"); });
}

std::string ROCDate12(const std::optional<Value>& date) {
  // A null Value gives the blank template without going through Trap; an absent date gives today.
  if (date && date->IsNull()) return "  年  月  日";
  return RocText("ROCDate12", date, [](const DateTime& d) {
    return RocYear(d) + "年" + Pad2(d.Month()) + "月" + Pad2(d.Day()) + "日";
  });
}

std::string ROC2AD(std::string_view text) {
  try {
    const auto chars = SplitChars(text);
    int year, month, day;
    // The characters between the pieces are skipped unchecked, so "113/03/05" and "113-03-05" both
    // give 2024/03/05, and "99/12/31" gives 2010/12/31.
    if (chars.size() == 9) {
      year = PieceNumber(Join(chars, 0, 3));
      month = PieceNumber(Join(chars, 4, 2));
      day = PieceNumber(Join(chars, 7, 2));
    } else if (chars.size() == 8) {
      year = PieceNumber(Join(chars, 0, 2));
      month = PieceNumber(Join(chars, 3, 2));
      day = PieceNumber(Join(chars, 6, 2));
    } else {
      return "";
    }
    if (year < 0 || month < 0 || day < 0) return "";
    auto d = DateTime::Make(year + 1911, month, day);
    return d ? StoredForm(*d) : "";
  } catch (...) {
    return "";  // reports nothing: a text that is not a ROC date simply gives ""
  }
}

std::string basBase_CWeekDay(const Value& value) {
  return Trap("basBase_CWeekDay", Report::Silent, std::string(), [&]() -> std::string {
    static constexpr const char* kNames[] = {"一", "二", "三", "四", "五", "六", "日"};
    auto d = value.AsDate();
    // A Weekday() of 1 picks the first name and 7 the last.
    return d ? kNames[d->Weekday() - 1] : "";
  });
}

}  // namespace backroom
