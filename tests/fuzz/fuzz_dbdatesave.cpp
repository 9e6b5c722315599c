// DBDateSave on any typed text under each calendar: never raises, never reports an error, and
// gives "" or a real date in the stored form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/global_settings.h"
#include "base/sql_literals.h"
#include "base/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  static const char* const kCalendars[] = {"CC/MM/DD", "YYYY/MM/DD", "YY/MM/DD", "CCMMDD", "YYYY/MM", ""};
  if (size == 0) return 0;
  gCalendar = kCalendars[data[0] % std::size(kCalendars)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ClearErr();
  const std::string saved = DBDateSave(text);
  if (Err().number != 0) __builtin_trap();  // nothing here may fail inside
  if (!saved.empty()) {
    auto d = ParseSlashDate(saved);
    if (saved.size() != 10 || !d || d->Format("yyyy/mm/dd") != saved) __builtin_trap();
  }
  return 0;
}
