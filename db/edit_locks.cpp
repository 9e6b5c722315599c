/*
 * Keeps edit locks in the EditInfo and EditTime columns of table rows. The check functions read a
 * row's lock, ask the user whether to go on when a holder is recorded, then write the caller's
 * workstation or user id with the database's current time; the unlock functions write an empty
 * holder. Rows are chosen by RNo or by a COLUMN=VALUE key, and every statement runs on
 * ConnectionOrShared(), so gADOCnn must be open and gDBNow set by basADODB_SetDBType first.
 */
#include "db/edit_locks.h"

#include <optional>

#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/sql_literals.h"
#include "base/text_compare.h"
#include "base/ui.h"
#include "db/connections.h"
#include "db/messages.h"
#include "db/table_text.h"

namespace backroom {
namespace {

struct LockState {
  std::string holder, time;
};

// The lock columns of the first row the condition selects; nullopt when it selects none.
std::optional<LockState> ReadLock(const std::string& table, const std::string& condition) {
  Recordset rs = ConnectionOrShared().Execute("SELECT EditInfo, EditTime " + std::string(" FROM ") + table +
                                              " WHERE " + condition);
  if (rs.AtEnd()) return std::nullopt;
  // Only the first selected row is read, even when the condition matches several.
  return LockState{rs["EditInfo"].ToText(), rs["EditTime"].ToText()};
}

// The holder is bound, not pasted: a workstation or user name with an apostrophe stays a value.
void WriteLock(const std::string& table, const std::string& condition, const std::string& holder) {
  // gDBNow is pasted as SQL, so the server's own clock stamps the lock; table and condition are
  // pasted too.
  ConnectionOrShared().Execute("UPDATE " + table + " SET " + " EditInfo = ?, " + " EditTime = " + gDBNow +
                                   " WHERE " + condition,
                               {Value(holder)});
}

// "COLUMN=VALUE" as the condition COLUMN = 'VALUE'. The column must be one of the table's own: a plain
// name alone could still be CURRENT_USER or a similar expression that selects every row.
std::string KeyCondition(const std::string& table, const std::string& key) {
  // The split is at the first "=", and the value is not trimmed: "CustNo = A01" gives CustNo = '
  // A01', and "K=a=b" gives K = 'a=b'.
  const size_t eq = key.find('=');
  if (eq == std::string::npos) Raise(kErrInvalidCall, "key text \"" + key + "\" is not COLUMN=VALUE");
  const std::string column = TrimBlanks(key.substr(0, eq));
  RequirePlainName(column, "key column");
  // WHERE 1 = 0 returns no rows but still the column list, which FindField searches without regard
  // to case.
  const Recordset probe = ConnectionOrShared().Execute("SELECT * FROM " + table + " WHERE 1 = 0");
  if (!probe.FindField(column))
    Raise(kErrInvalidCall, "key column \"" + column + "\" is not a column of " + table);
  return column + " = " + SQLQuote(key.substr(eq + 1));
}

std::string RNoCondition(long long rno) { return "RNo = " + std::to_string(rno); }

}  // namespace

bool TXChkLock(const std::string& table, long long rno) {
  return Trap("TXChkLock", Report::Shown, false, [&] {
    const std::string condition = RNoCondition(rno);
    const auto lock = ReadLock(table, condition);
    if (!lock) {
      Ui().MsgBox(IDMSG("ErrorRNo"), vbOKOnly, AppTitle());
      return false;
    }
    // When a holder is recorded, a Yes takes the lock over; any other answer returns false and
    // leaves the lock unchanged.
    if (!lock->holder.empty() &&
        Ui().MsgBox("<TXChkLOCK>\r\n本筆記錄已被工作站(" + lock->holder + ")鎖定編輯\r\n    鎖定時間:" + lock->time +
                        "\r\n    是否要繼續執行作業?",
                    vbYesNo | vbExclamation, "資料使用中") != vbYes)
      return false;
    // The lock records the login workstation, while the key form records the user id.
    WriteLock(table, condition, gLoginWS);
    return true;
  });
}

bool TXUnLock(const std::string& table, long long rno) {
  return Trap("TXUnLock", Report::Shown, false, [&] {
    // Clears the lock whoever holds it; a missing row is not reported.
    WriteLock(table, RNoCondition(rno), "");
    return true;
  });
}

bool TXChkLockByKey(const std::string& table, const std::string& key) {
  return Trap("TXChkLockByKey", Report::Shown, false, [&] {
    const std::string condition = KeyCondition(table, key);
    const auto lock = ReadLock(table, condition);
    if (!lock) {
      // The key form shows the literal text "ErrorKey", not a looked-up message.
      Ui().MsgBox("ErrorKey", vbOKOnly, AppTitle());
      return false;
    }
    if (!lock->holder.empty() &&
        Ui().MsgBox("<TXChkLOCKByKey>\r\nUSERID" + lock->holder + "\r\nEDITTIME" + lock->time + "\r\nConfirmEXEC?",
                    vbYesNo | vbQuestion, AppTitle()) != vbYes)
      return false;
    WriteLock(table, condition, gUserID);
    return true;
  });
}

bool TXUnLockByKEY(const std::string& table, const std::string& key) {
  return Trap("TXUnLockByKEY", Report::Shown, false, [&] {
    // The key is checked against the table's columns here as well before the lock is cleared.
    WriteLock(table, KeyCondition(table, key), "");
    return true;
  });
}

}  // namespace backroom
