/*
 * Wrappers that each build one SQL statement by concatenation and run it through
 * ConnectionOrShared, on the caller's connection or else the shared one. Query and Run hold the
 * common pattern: Query stores the recordset in the caller's rs and returns whether it has a row,
 * and Run returns true once the statement has executed. Every public function runs under Trap with
 * its own name and returns false, 0 or "" instead of raising.
 */
#include "db/records.h"

#include <cmath>

#include "base/error.h"
#include "base/sql_literals.h"
#include "db/connections.h"

namespace backroom {
namespace {

constexpr long kErrInvalidUseOfNull = 94;

bool Query(const char* procName, const std::string& sql, Recordset& rs) {
  return Trap(procName, Report::Shown, false, [&] {
    rs = ConnectionOrShared().Execute(sql);
    return !rs.AtEnd();
  });
}

bool Run(const char* procName, const std::string& sql, const ConnectionPtr& cnn = nullptr) {
  return Trap(procName, Report::Shown, false, [&] {
    ConnectionOrShared(cnn).Execute(sql);
    return true;
  });
}

// Each apostrophe is written twice and nothing else changes: "it's " becomes "it''s ", trailing
// blank kept.
std::string DoubleApostrophes(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

bool getRst(const std::string& sql, Recordset& rs) { return Query("getRst", sql, rs); }

bool getRec(const std::string& table, const std::string& condition, Recordset& rs) {
  return Query("getRec", "Select * " + std::string(" From ") + table + " Where " + condition, rs);
}

bool getRecByRNo(const std::string& table, long long rno, Recordset& rs) {
  return Query("getRecByRNo", "Select * " + std::string(" From ") + table + " Where RNo = " + std::to_string(rno),
               rs);
}

bool QryByKey(const std::string& table, const std::string& column, const Value& value, Recordset& rs) {
  return Query("QryByKey", "SELECT * from " + table + " WHERE " + column + " = " + value.ToText(), rs);
}

bool QryByKeyText(const std::string& table, const std::string& column, const std::string& value, Recordset& rs) {
  return Query("QryByKeyText", "SELECT * from " + table + " WHERE " + column + " = " + SQLQuote(value), rs);
}

// The recordset is local and discarded; only whether a row exists reaches the caller.
bool QryByKeyText(const std::string& table, const std::string& column, const std::string& value) {
  Recordset rs;
  return QryByKeyText(table, column, value, rs);
}

bool DelByKey(const std::string& table, const std::string& column, const std::string& value) {
  return Run("DelByKey", "DELETE From " + table + " WHERE " + column + " = " + SQLQuote(value));
}

bool DelByPKey(const std::string& table, const std::string& column, const std::string& value,
               const ConnectionPtr& cnn) {
  // Blanks are part of the key here, so SQLQuote (which trims) does not fit; apostrophes are doubled
  // all the same, or a name like O'Brien would end the literal.
  return Run("DelByPKey", "DELETE FROM " + table + " WHERE " + column + " = '" + DoubleApostrophes(value) + "' ",
             cnn);
}

bool DelByRNo(const std::string& table, long long rno) {
  return Trap("DelByRNo", Report::Shown, false, [&] {
    if (rno < 1) return false;
    long affected = 0;
    ConnectionOrShared().Execute("DELETE FROM " + table + " WHERE RNo = " + std::to_string(rno), &affected);
    // Any other count gives false. Two matching rows are both deleted and the result is still
    // false.
    return affected == 1;
  });
}

bool DelTable(const std::string& table, const std::string& condition, const ConnectionPtr& cnn) {
  std::string sql = "DELETE From " + table;
  // An empty condition deletes every row of the table.
  if (!condition.empty()) sql += " WHERE " + condition;
  return Run("DelTable", sql, cnn);
}

long basADODB_GetRecCount(const std::string& sql) {
  return Trap("basADODB_GetRecCount", Report::Shown, 0L, [&] {
    Recordset rs = ConnectionOrShared().Execute(sql);
    long count = 0;
    // Counts on the client by walking every row, so the cost grows with the size of the result.
    for (; !rs.AtEnd(); rs.MoveNext()) ++count;
    return count;
  });
}

long basADODB_GetNextRNo(const std::string& table) {
  return Trap("basADODB_GetNextRNo", Report::None, 0L, [&] {
    Recordset rs = ConnectionOrShared().Execute("Select Max(RNo) + 1 NewRNo From " + table);
    if (rs.AtEnd()) return 0L;
    // nearbyint rounds before the cast. A result such as 42.9999 becomes 43, where a plain cast
    // would truncate it to 42.
    return static_cast<long>(std::nearbyint(Value(rs["NewRNo"].ToText()).ToNumber()));
  });
}

std::string basADODB_FieldDscp(const Value& value) {
  return Trap("basADODB_FieldDscp", Report::Shown, std::string(), [&] {
    // Raising turns a null into a reported error, after which Trap returns "".
    if (value.IsNull()) Raise(kErrInvalidUseOfNull, "Invalid use of Null");
    return value.ToText();
  });
}

}  // namespace backroom
