// Document numbering over xxNO, the getNoNext procedure and the getnonext function.
#include "db/numbering.h"

#include <cstdio>
#include <optional>

#include "base/chars.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/sql_literals.h"
#include "db/connections.h"
#include "db/params.h"

namespace backroom {
namespace {

std::string CounterText(const std::string& noCode, const std::string& noBy) {
  return "NoCode:" + noCode + "/NoBy:" + noBy;
}

// One draw from xxNO. The row found is changed before its number is read, so the database's row
// lock holds every other workstation off from that read to the commit; the first row only, as the
// by-value alone may match the counters of several types. SQLite locks the whole file instead and
// needs its write lock up front: a deferred transaction in WAL mode cannot upgrade once another
// writer has committed.
long DrawFromXXNO(const std::string& noCode, const std::string& noBy, const std::optional<std::string>& noType) {
  Connection& cnn = ConnectionOrShared();
  std::string where = " Where NoCode = " + SQLQuote(noCode) + "   And NoBy = " + SQLQuote(noBy);
  if (noType) where += "   And NoType = " + SQLQuote(*noType);
  const std::string now = QuotDate(DateTime::Now());

  const bool sqlite = cnn.BackendName() == "sqlite";
  if (sqlite) cnn.Execute("BEGIN IMMEDIATE");
  else cnn.BeginTrans();
  try {
    long number = 1;
    Recordset rs = cnn.Execute("Select RNo From xxNO" + where);
    if (!rs.AtEnd()) {
      const std::string row = " Where RNo = " + rs["RNo"].ToText();
      rs.Close();
      cnn.Execute("Update xxNO Set NoNext = NoNext + 1, UpdDate = " + now + row);
      rs = cnn.Execute("Select NoNext From xxNO" + row);
      if (rs.AtEnd() || rs["NoNext"].IsNull())
        Raise(kErrInvalidCall, "The counter " + CounterText(noCode, noBy) + " has no NoNext.");
      number = static_cast<long>(rs["NoNext"].ToNumber()) - 1;
    } else {
      cnn.Execute("Insert Into xxNO (NoCode, NoBy" + std::string(noType ? ", NoType" : "") +
                  ", NoNext, FileDate, UpdDate) Values (" + SQLQuote(noCode) + ", " + SQLQuote(noBy) +
                  (noType ? ", " + SQLQuote(*noType) : "") + ", 2, " + now + ", " + now + ")");
    }
    rs.Close();
    if (sqlite) cnn.Execute("COMMIT");
    else cnn.CommitTrans();
    return number;
  } catch (...) {
    try {
      if (sqlite) cnn.Execute("ROLLBACK");
      else cnn.RollbackTrans();
    } catch (...) {
      // The draw's own error is the one to report.
    }
    throw;
  }
}

}  // namespace

std::string DocumentNoText(const std::string& noBy, long number) {
  char digits[32];
  if (number <= 999) std::snprintf(digits, sizeof digits, "-%03ld", number);
  else std::snprintf(digits, sizeof digits, "%04ld", number);
  return noBy + digits;
}

bool getNextNo(const std::string& noType, const std::string& noCode, const std::string& noBy, long& noNext,
               std::string* noStr) {
  return Trap("getNextNo", Report::Shown, false, [&] {
    noNext = DrawFromXXNO(noCode, noBy, noType);
    // The counter's NoBy, as the quoting stored it.
    if (noStr) *noStr = DocumentNoText(std::string(TrimSpaces(noBy)), noNext);
    return true;
  });
}

bool getNoMDB(const std::string& noCode, const std::string& noBy, long& noNext, std::string* noStr) {
  return Trap("getNoMDB", Report::Silent, false, [&] {
    noNext = DrawFromXXNO(noCode, noBy, std::nullopt);
    if (noStr) *noStr = DocumentNoText(std::string(TrimSpaces(noBy)), noNext);
    return true;
  });
}

bool getNoNext(const std::string& noCode, const std::string& noBy, std::string& noStr, long* noNext) {
  return Trap("getNoNext", Report::Silent, false, [&] {
    // Declared order: return value, code, by-value, @pNoStr, @pNoNext.
    std::vector<ProcedureParam> params = {
        {Value(int64_t{0}), true}, {Value(noCode), false}, {Value(noBy), false},
        {Value(std::string()), true}, {Value(int64_t{0}), true}};
    ConnectionOrShared().CallProcedureWithOutputs("{? = call getNoNext(?, ?, ?, ?)}", params);
    noStr = params[3].value.ToText();
    if (noNext) *noNext = static_cast<long>(params[4].value.ToNumber());
    return true;
  });
}

namespace {

// The application log entry of a failed draw; the draw's error stays the current one.
void LogFailedDraw(const std::string& action, const std::string& message) {
  const RunError drawError = Err();
  WriteAPLog(ExeName(), action, message);
  Err() = drawError;
}

}  // namespace

bool basADODB_getXXNo(const std::string& noCode, const std::string& noBy, long& noNext, std::string& noStr) {
  return Trap("basADODB_getXXNo", Report::Silent, false, [&] {
    const std::string counter = CounterText(noCode, noBy);
    if (gDBNow != "now()") {
      if (getNoNext(noCode, noBy, noStr, &noNext)) return true;
      LogFailedDraw("getNoNext", "SQL編號程序錯誤-" + counter);
      return false;
    }
    // SQLite has neither routine: it draws from xxNO as Access does.
    if (gDBDateQuote != "'" || gDBType == "SQLITE") {
      if (getNoMDB(noCode, noBy, noNext, &noStr)) return true;
      LogFailedDraw("getNoMDB", "編號程序錯誤-" + counter);
      return false;
    }
    Recordset rs = ConnectionOrShared().Execute("Select * From getnonext( " + SQLQuote(noCode) + ", " +
                                                SQLQuote(noBy) + " )");
    if (rs.AtEnd()) {
      LogFailedDraw("getNo_PGSQL", "編號程序錯誤-" + counter);
      return false;
    }
    noNext = static_cast<long>(rs["pnonext"].ToNumber());
    noStr = rs["pnonextstr"].ToText();
    return true;
  });
}

}  // namespace backroom
