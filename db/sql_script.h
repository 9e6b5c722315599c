#pragma once
// Running an SQL script file such as the shipped schema.
#include <string>

#include "db/connection.h"

namespace backroom {

// Runs every statement of the script on the connection, in order. A statement ends with ";" at the end
// of a line; a PostgreSQL function body between $$ marks is kept whole; comment lines between
// statements are skipped. Raises a Failure when the file cannot be read or a statement fails.
void RunSqlScript(Connection& connection, const std::string& path);

}  // namespace backroom
