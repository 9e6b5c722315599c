/*
 * Reads and writes system parameters in xxPARAM, code descriptions in xxCODE and rows of xxAPLOG.
 * Each function builds one or two SQL statements and runs them on gADOCnn, except WriteIDMenuLog,
 * which uses the connection passed to it. Open turns a missing connection into error 91, so Trap
 * reports it like any other failure. Texts are quoted with SQLQuote, and timestamps come from
 * gDBNow, an expression the server evaluates. Only getParamValue and getCodeDscp go through
 * KeyWhere.
 */
#include "db/params.h"

#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/settings_store.h"
#include "base/sql_literals.h"
#include "base/text_compare.h"
#include "db/connections.h"

namespace backroom {
namespace {

Connection& Open(const ConnectionPtr& connection) {
  if (!connection) Raise(91, "Object variable or With block variable not set");
  return *connection;
}

// PostgreSQL compares texts with case; the other databases leave it to the column's collation.
std::string KeyWhere(const std::string& column, const std::string& value) {
  // For example, ParamID "abc" on PG_SQL gives " WHERE upper(ParamID) = " followed by
  // SQLQuote("ABC"), so any case of the stored ID matches.
  if (gDBType == "PG_SQL") return " WHERE upper(" + column + ") = " + SQLQuote(UpperAscii(value));
  return " WHERE " + column + " = " + SQLQuote(value);
}

}  // namespace

std::string ParamValue(const std::string& paramId) {
  std::string value;
  TrapVoid("ParamValue", Report::Shown, [&] {
    // Compares the ID directly, so on PostgreSQL the case must match, unlike getParamValue.
    Recordset rs = Open(gADOCnn).Execute("Select * " " from xxPARAM" " WHERE ParamID = " + SQLQuote(paramId));
    if (!rs.AtEnd()) value = rs["ParamValue"].ToText();
  });
  return value;
}

bool getParamValue(const std::string& paramId, std::string& value) {
  return Trap("getParamValue", Report::Silent, false, [&] {
    Recordset rs = Open(gADOCnn).Execute("Select * " " from xxPARAM" + KeyWhere("ParamID", paramId));
    if (rs.AtEnd()) return false;
    value = rs["ParamValue"].ToText();
    // A row whose value is empty still writes "" into value but returns false.
    return !value.empty();
  });
}

bool SetParamValue(const std::string& paramId, const std::string& value) {
  return Trap("SetParamValue", Report::Shown, false, [&] {
    Connection& cnn = Open(gADOCnn);
    // The update's affected count decides the path: 0 means no such row, so an insert follows.
    long affected = 0;
    cnn.Execute("Update xxPARAM " " Set ParamValue = " + SQLQuote(value) + " , UpdDate = " + gDBNow +
                    " WHERE ParamID = " + SQLQuote(paramId),
                &affected);
    if (affected >= 1) return true;
    // The inserted row gets FileDate but no UpdDate.
    cnn.Execute("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) " " VALUES ( " + SQLQuote(paramId) + " , " +
                    SQLQuote(value) + " , " + gDBNow + ")",
                &affected);
    return affected >= 1;
  });
}

bool getCodeDscp(const std::string& codeType, const std::string& code, std::string& dscp, std::string* remark) {
  bool found = false;
  TrapVoid("getCodeDscp", Report::Shown, [&] {
    Recordset rs = Open(gADOCnn).Execute("Select * " " from xxCODE " + KeyWhere("CodeType", codeType) +
                                         "   AND Code = " + SQLQuote(code));
    if (rs.AtEnd()) return;
    dscp = rs["Dscp"].ToText();
    if (remark) *remark = rs["Remark"].ToText();
    // Set only after both reads succeed. An error on Remark can leave dscp already filled while
    // the function returns false.
    found = true;
  });
  return found;
}

std::string getCodeRemark(const std::string& codeType, const std::string& code) {
  std::string remark;
  TrapVoid("getCodeRemark", Report::Shown, [&] {
    Recordset rs = Open(gADOCnn).Execute("Select * " " from xxCODE " " WHERE CodeType = " + SQLQuote(codeType) +
                                         "   AND Code = " + SQLQuote(code));
    if (!rs.AtEnd()) remark = rs["Remark"].ToText();
  });
  return remark;
}

void WriteAPLog(const std::string& progId, const std::string& actionId, const std::string& logMsg,
                const std::optional<std::string>& remark) {
  TrapVoid("WriteAPLog", Report::Silent, [&] {
    std::string sql = "INSERT INTO xxAPLOG ( " " UserID, " " LoginWS, " " ProgID, " " ActionID, " " LogMsg, ";
    // The column and its value are added under the same condition, so the column list and the
    // VALUES list stay aligned.
    if (remark) sql += " Remark, ";
    sql += " FileDate " " ) VALUES ( ";
    sql += SQLQuote(gUserID) + ", " + SQLQuote(gLoginWS) + ", " + SQLQuote(progId) + ", " + SQLQuote(actionId) +
           ", " + SQLQuote(logMsg) + ", ";
    if (remark) sql += SQLQuote(*remark) + ", ";
    sql += gDBNow + ") ";
    Open(gADOCnn).Execute(sql);
  });
}

void WriteIDMenuLog(const std::string& progId, const std::string& action, const std::string& remark,
                    const ConnectionPtr& connection) {
  TrapVoid("WriteIDMenuLog", Report::Silent, [&] {
    std::string workstation = GetSetting("VA3", "SYS", "POSID");
    if (workstation.empty()) workstation = gLoginWS;
    // Writes the Action and Remark columns, not ActionID and LogMsg as WriteAPLog does.
    Open(connection).Execute("INSERT INTO xxAPLOG ( " " UserID, " " LoginWS, " " ProgID, " " Action, " " Remark, "
                             " FileDate " " ) VALUES ( " + SQLQuote(gUserID) + ", " + SQLQuote(workstation) + ", " +
                             SQLQuote(progId) + ", " + SQLQuote(action) + ", " + SQLQuote(remark) + ", " + gDBNow +
                             ") ");
  });
}

}  // namespace backroom
