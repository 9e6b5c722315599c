/*
 * Empties the four dialect fields; ResetGlobals clears gDBDateQuote instead.
 */
#include "base/dialect.h"

namespace backroom {

void ResetDialect() {
  for (std::string* field : {&gDBType, &gDBNow, &gDBWildcard, &gDBIdentitySQL}) field->clear();
}

}  // namespace backroom
