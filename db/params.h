#pragma once
// System parameters (xxPARAM), code lists (xxCODE) and the application log (xxAPLOG), on the
// shared connection gADOCnn unless a connection is given.
#include <optional>
#include <string>

#include "db/connection.h"

namespace backroom {

// The parameter's value; "" when there is no such row, its value is null, or on error (shown).
std::string ParamValue(const std::string& paramId);
// True when the row exists and its value is not empty. The value is written to `value` whenever
// the row exists. On PostgreSQL the ID is matched in upper case. Errors are logged, never shown.
bool getParamValue(const std::string& paramId, std::string& value);
// Updates the row, or inserts it (ParamID, ParamValue, FileDate) when the update touched none.
// Not atomic across workstations: two statements, no transaction.
bool SetParamValue(const std::string& paramId, const std::string& value);

// True when the code exists; fills the description and, when asked, the remark.
bool getCodeDscp(const std::string& codeType, const std::string& code, std::string& dscp,
                 std::string* remark = nullptr);
// The code's Remark, "" when there is none.
std::string getCodeRemark(const std::string& codeType, const std::string& code);

// The application log: who did what, stamped by the database server's clock. A failed write is
// only recorded in the error log; it never stops the caller.
// Writes gUserID, gLoginWS, the program, action and message (and the remark when given).
void WriteAPLog(const std::string& progId, const std::string& actionId, const std::string& logMsg,
                const std::optional<std::string>& remark = std::nullopt);
// Writes to the menu-system database's xxAPLOG on `connection`; the workstation is the setting
// VA3/SYS/POSID, or gLoginWS when that is empty.
void WriteIDMenuLog(const std::string& progId, const std::string& action, const std::string& remark,
                    const ConnectionPtr& connection);

}  // namespace backroom
