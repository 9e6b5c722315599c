#pragma once
// The dialect fields of the shared connection. The database layer sets them when it recognises the
// type of database behind the connection; base only reads them. gDBDateQuote, which exists before
// any connection, lives with the global settings.
#include <string>

#include "base/global_settings.h"

namespace backroom {

inline std::string gDBType;         // database type code: "MS_SQL", "PG_SQL", …
inline std::string gDBNow;          // server clock expression for time-stamp columns
inline std::string gDBWildcard;     // "%"
inline std::string gDBIdentitySQL;  // returns the identity of the last insert as NewRNo

// Empties the four fields (tests); gDBDateQuote is reset with the global settings.
void ResetDialect();

}  // namespace backroom
