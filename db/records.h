#pragma once
// Generic record access: one-statement reads, counts and deletes of any table by a key, a record
// number (RNo) or a condition. Each builds its statement by concatenation, runs it on the given
// connection or gADOCnn, and reports failures through ShowErrLog under its own name; none raises.
#include <string>

#include "base/value.h"
#include "db/connection.h"

namespace backroom {

// The query operations put the recordset into rs and return whether it has a row. On a failure rs
// keeps what it held.
bool getRst(const std::string& sql, Recordset& rs);
// "Select * " + " From " + table + " Where " + condition
bool getRec(const std::string& table, const std::string& condition, Recordset& rs);
bool getRecByRNo(const std::string& table, long long rno, Recordset& rs);
// The value is pasted as its text: a number, or a text that is already an SQL literal.
bool QryByKey(const std::string& table, const std::string& column, const Value& value, Recordset& rs);
// The value is quoted with SQLQuote (apostrophes doubled, blanks trimmed).
bool QryByKeyText(const std::string& table, const std::string& column, const std::string& value, Recordset& rs);
// Whether such a row exists.
bool QryByKeyText(const std::string& table, const std::string& column, const std::string& value);

// True when the statement ran, whatever it deleted.
bool DelByKey(const std::string& table, const std::string& column, const std::string& value);
// The value between apostrophes, its blanks kept and its apostrophes doubled.
bool DelByPKey(const std::string& table, const std::string& column, const std::string& value,
               const ConnectionPtr& cnn = nullptr);
// True only when exactly one row went; a number below 1 runs nothing.
bool DelByRNo(const std::string& table, long long rno);
// Every row of the table when the condition is "".
bool DelTable(const std::string& table, const std::string& condition, const ConnectionPtr& cnn = nullptr);

// The number of rows the statement returns; 0 on error.
long basADODB_GetRecCount(const std::string& sql);
// The largest RNo + 1; 0 for an empty table and, without any entry, on error.
long basADODB_GetNextRNo(const std::string& table);
// The value as text; "" for a null.
std::string basADODB_FieldDscp(const Value& value);

}  // namespace backroom
