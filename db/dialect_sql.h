#pragma once
// The pieces of SQL that differ by database type (gDBType), so that statements need no ifs of their own.
#include <string>
#include <vector>

namespace backroom {

// Text concatenation of the expressions: "a + b" (SQL Server, Access and the unrecognised type) or
// "a || b" (PostgreSQL, SQLite, Oracle).
std::string SqlConcat(const std::vector<std::string>& parts);
// The length of a text expression: "Len(x)" or "length(x)", on the same split.
std::string SqlTextLength(const std::string& expr);

}  // namespace backroom
