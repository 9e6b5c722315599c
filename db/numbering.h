#pragma once
// Document numbers: counters in the store database (table xxNO, or the database's own routine) that
// hand out the next number of a code and "by" value, never the same number twice across workstations.
// All run on the shared connection gADOCnn.
#include <string>

namespace backroom {

// Draws the next number by the mechanism of the database type: the getNoNext procedure (SQL Server,
// Oracle, the generic type), xxNO (Access, SQLite) or the getnonext function (PostgreSQL). A failure
// leaves a row in the application log naming the mechanism and the counter.
bool basADODB_getXXNo(const std::string& noCode, const std::string& noBy, long& noNext, std::string& noStr);

// Draws from xxNO, the counter keyed by code, by-value and type. Errors are shown.
bool getNextNo(const std::string& noType, const std::string& noCode, const std::string& noBy, long& noNext,
               std::string* noStr = nullptr);
// Draws from xxNO, the counter keyed by code and by-value (type ""). Errors are logged only.
bool getNoMDB(const std::string& noCode, const std::string& noBy, long& noNext, std::string* noStr = nullptr);

// Calls the database's stored procedure getNoNext over ODBC. Errors are logged only.
bool getNoNext(const std::string& noCode, const std::string& noBy, std::string& noStr, long* noNext = nullptr);

// The text form of a number: the by-value, then "-" and three digits up to 999, else four or more digits.
std::string DocumentNoText(const std::string& noBy, long number);

}  // namespace backroom
