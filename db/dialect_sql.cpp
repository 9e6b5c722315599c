#include "db/dialect_sql.h"

#include "base/dialect.h"

namespace backroom {
namespace {

// The standard SQL family; everything else takes the SQL Server forms, as the catch-all dialect does.
bool StandardText() { return gDBType == "PG_SQL" || gDBType == "SQLITE" || gDBType == "ORACLE"; }

}  // namespace

std::string SqlConcat(const std::vector<std::string>& parts) {
  const char* glue = StandardText() ? " || " : " + ";
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += glue;
    out += parts[i];
  }
  return out;
}

std::string SqlTextLength(const std::string& expr) {
  return (StandardText() ? "length(" : "Len(") + expr + ")";
}

}  // namespace backroom
