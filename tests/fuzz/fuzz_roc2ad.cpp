// ROC2AD on any text: "" or a real date of ROC year 0 and later in the stored form; and a date
// written back with ROCDate8 reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/sql_literals.h"
#include "base/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace backroom;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string ad = ROC2AD(text);
  if (ad.empty()) return 0;
  auto d = ParseSlashDate(ad);
  if (ad.size() != 10 || !d || d->Year() < 1911 || d->Format("yyyy/mm/dd") != ad) __builtin_trap();
  const std::string roc = ROCDate8(Value(*d));
  if ((roc.size() == 8 || roc.size() == 9) && ROC2AD(roc) != ad) __builtin_trap();
  return 0;
}
