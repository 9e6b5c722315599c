/*
 * Opens and holds the shared connection gADOCnn and records the SQL dialect of its database in the
 * dialect globals. The Connect* openers run Connection::Open under Trap or a catch with fixed
 * connect timeouts, so failures come back as false. The init functions build gGCNT from stored
 * settings or the settings file, append a password, connect, and only then call
 * basADODB_SetDBType, which reads the open connection's provider. The rest read the server clock,
 * format a connection's error list, check network interfaces and empty the shared state.
 */
#include "db/connections.h"

#include <dirent.h>

#include <fstream>

#include "base/bytes.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/number_text.h"
#include "base/settings_store.h"
#include "base/system.h"
#include "base/text_compare.h"
#include "base/ui.h"
#include "db/connection_string.h"
#include "db/sure_dialog.h"

namespace backroom {
namespace {

// One dialect: the type key from DBTypeKey, the gDBType name, the current-time function, the date
// quote and the query that reads the new identity.
struct DialectRow {
  const char* key;
  const char* type;
  const char* now;
  const char* dateQuote;
  const char* identity;
};

// Shared by the several dialects whose rows use the same identity query.
constexpr const char* kAtAtIdentity = " SELECT @@IDENTITY AS 'NewRNo' ";
constexpr const char* kLastval = " SELECT lastval() AS NewRNo ";

// The last row answers every key that no other row names.
constexpr DialectRow kDialects[] = {
    {"SQLOLED", "MS_SQL", "getDate()", "'", kAtAtIdentity},
    {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", kAtAtIdentity},
    {"MSDASQL", "PG_SQL", "now()", "'", kLastval},
    {"MICROSO", "ACCESS", "now()", "#", kAtAtIdentity},
    {"POSTGRE", "PG_SQL", "now()", "'", kLastval},
    {"SQLITE", "SQLITE", "now()", "'", " SELECT last_insert_rowid() AS NewRNo "},
    {nullptr, "SQL_DB", "getDate()", "'", kAtAtIdentity},
};

// Only the first match is looked at, and it must not start at index 0: "Provider=PostgreSQL" finds
// it at 9 and gives true, while text beginning with the word gives false.
bool ContainsNoCaseFrom2nd(const std::string& text, std::string_view what) {
  const std::string upper = UpperAscii(text), needle = UpperAscii(what);
  const size_t at = upper.find(needle);
  return at != std::string::npos && at >= 1;
}

bool ContainsNoCase(const std::string& text, std::string_view what) {
  return UpperAscii(text).find(UpperAscii(what)) != std::string::npos;
}

// The pointer is replaced by a new object before opening, so after a failed open the caller holds
// an unopened Connection; failures leave as exceptions from Open, never as false.
bool Open(const std::string& connectionString, ConnectionPtr& connection, int connectTimeout, int commandTimeout) {
  connection = std::make_shared<Connection>();
  connection->Open(connectionString, connectTimeout, commandTimeout);
  return true;
}

// The end of a failed start: the program cannot work without its database.
[[noreturn]] void ShowAndEnd(const std::string& text) {
  // Critical message box, then End(0): no caller regains control.
  Ui().MsgBox(text, vbCritical, AppTitle());
  End(0);
}

}  // namespace

// Nine-second connect timeout; the command timeout is truncated to whole seconds, 0 when absent.
bool ConnectADO(const std::string& connectionString, ConnectionPtr& connection,
                const std::optional<double>& commandTimeout) {
  return Trap("ConnectADO", Report::Silent, false, [&] {
    return Open(connectionString, connection, 9, static_cast<int>(commandTimeout.value_or(0)));
  });
}

bool ConnectADB(const std::string& connectionString) {
  // Opens the shared gADOCnn with a seven-second connect timeout and a shown report on failure.
  return Trap("ConnectADB", Report::Shown, false, [&] { return Open(connectionString, gADOCnn, 7, 0); });
}

bool ConnectSQL(const std::string& server, const std::string& database, const std::string& userId,
                const std::string& password, ConnectionPtr& connection) {
  // The password is pasted into the connection string as given, with no quoting or braces.
  try {
    return Open("Provider=SQLOLEDB;Data Source=" + server + ";Initial Catalog=" + database + ";User ID=" + userId +
                    ";Password=" + password + ";",
                connection, 7, 0);
  } catch (...) {
    // The catch puts the mouse pointer back to normal before reporting silently with the server
    // and database in the name.
    Ui().SetMousePointer(vbDefault);
    ReportCurrentException("ConnectSQL" + server + "-" + database, Report::Silent);
    return false;
  }
}

bool ConnectMDB(const std::string& path, ConnectionPtr& connection) {
  return Trap("ConnectMDB", Report::Shown, false, [&] {
    // The Jet password item is written empty, and the connect timeout is three seconds.
    return Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Database Password=;", connection,
                3, 0);
  });
}

std::string DBTypeKey(const Connection& connection, bool byConnectionString) {
  if (byConnectionString && ContainsNoCaseFrom2nd(connection.ConnectionString(), "PostgreSQL")) return "POSTGRE";
  // Provider "Microsoft.Jet.OLEDB.4.0" gives "MICROSO" and "SQLOLEDB" gives "SQLOLED"; a shorter
  // name such as "SQLite" gives all of itself, "SQLITE".
  return UpperAscii(connection.Provider().substr(0, 7));
}

Connection& ConnectionOrShared(const ConnectionPtr& connection) {
  const ConnectionPtr& cnn = connection ? connection : gADOCnn;
  // With neither pointer set, error 91 is raised instead of dereferencing null.
  if (!cnn) Raise(91, "Object variable or With block variable not set");
  return *cnn;
}

void basADODB_SetDBType(const ConnectionPtr& connection, const std::optional<std::string>& typeKey) {
  TrapVoid("basADODB_SetDBType", Report::Shown, [&] {
    // The connection is read even when a key is given: without one the fields stay as they are.
    std::string key = DBTypeKey(ConnectionOrShared(connection));
    if (typeKey) key = *typeKey;
    const DialectRow* row = kDialects;
    while (row->key && key != row->key) ++row;
    gDBType = row->type;
    gDBNow = row->now;
    gDBDateQuote = row->dateQuote;
    // Every dialect uses "%" as its wildcard, so it has no column in the table.
    gDBWildcard = "%";
    gDBIdentitySQL = row->identity;
  });
}

bool IsNetworkAlive() {
  // An unreadable interface directory counts as no network.
  DIR* dir = ::opendir("/sys/class/net");
  if (!dir) return false;
  bool alive = false;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "lo") continue;
    std::ifstream state("/sys/class/net/" + name + "/operstate");
    std::string word;
    state >> word;
    // An interface whose operstate reads "up" or "unknown" counts; loopback is skipped above, and
    // one such interface is enough.
    if (word == "up" || word == "unknown") alive = true;
  }
  ::closedir(dir);
  return alive;
}

bool basADODB_InitGCNT(const std::optional<std::string>& appId, const std::optional<Value>& commandTimeout) {
  bool result = false;
  TrapVoid("basADODB_InitGCNT", Report::Shown, [&] {
    // In the development environment the string comes straight from [PARAM] GCNT, no password is
    // appended, and gAPID is fixed to "QD".
    if (ChkDevIDE()) {
      gGCNT = ReadINI(gINIFile, "PARAM", "GCNT");
      if (!ConnectADO(gGCNT, gADOCnn)) {
        Ui().MsgBox("連線失敗!\r\n" + MaskPassword(gGCNT), vbOKOnly, AppTitle());
        End(0);
      }
      basADODB_SetDBType();
      result = true;
      gAPID = "QD";
      return;
    }
    gAPID = appId ? *appId : GetSetting("SYS", "ID", "APID");
    gGCNT = GetSetting("ID_KIT", "ADOCntStr", gAPID);
    // The stored DBPWD setting goes through Encrypt with CipherKey before it is appended below.
    gDBPwd = Encrypt(GetSetting("ID_KIT", "DBPWD", gAPID), CipherKey());
    if (gGCNT.empty()) ShowAndEnd("未設定連線字串!\r\n請系統管理人員檢查主選單系統設定");
    // A password is appended only when the string has none; a Jet string gets the Jet password key
    // instead of Password.
    if (!ContainsNoCase(gGCNT, "Password=")) {
      if (ContainsNoCaseFrom2nd(gGCNT, ".Jet."))
        gGCNT += ";Jet OLEDB:Database Password=" + gDBPwd + ";";
      else
        gGCNT += ";Password=" + gDBPwd + ";";
    }
    const double timeout = commandTimeout ? commandTimeout->ToNumber() : 0;
    if (ConnectADO(gGCNT, gADOCnn, timeout)) {
      basADODB_SetDBType();
      result = true;
      return;
    }
    // A failed connect always ends the program: with a live network the masked string is shown,
    // otherwise a network-down message.
    if (IsNetworkAlive()) ShowAndEnd("連線失敗!\r\n" + MaskPassword(gGCNT) + "\r\n");
    frmSure.SHOWMSG("連線失敗!\r\n[原因]網路已斷線, 請檢查集線器/路由器!!", "", "N", nullptr, "確定", "取消");
    End(0);
  });
  return result;
}

namespace {

// The two INI openers differ in when they ask for the password and in what a failure shows.
bool OpenFromIni(const char* procName, bool askOnlyForSqlServer, bool showFailure) {
  return Trap(procName, Report::Silent, false, [&] {
    gGCNT = ReadINI(gINIFile, "PARAM", "GCNT");
    const bool hasPassword = ContainsNoCase(gGCNT, "Password=");
    // SetINIGCNT asks whenever the string has no Password=, InitINIgCNT only when it also names an
    // SQLOLE provider.
    const bool ask = !hasPassword && (!askOnlyForSqlServer || ContainsNoCaseFrom2nd(gGCNT, "SQLOLE"));
    if (ask) {
      // The prompt shows the masked string; a cancelled box gives an empty password, which is
      // still appended.
      gDBPwd = Ui().InputBox(MaskPassword(gGCNT), "資料庫連線密碼", "****").value_or("");
      gGCNT += ";Password=" + gDBPwd + ";";
    }
    if (!ConnectADO(gGCNT, gADOCnn)) {
      if (showFailure)
        Ui().MsgBox("連線失敗!\r\n" + MaskPassword(gGCNT) + "\r\n請檢查GCNT設定:" + gINIFile, vbOKOnly, AppTitle());
      return false;
    }
    basADODB_SetDBType();
    return true;
  });
}

}  // namespace

bool basADODB_SetINIGCNT() { return OpenFromIni("basADODB_SetINIGCNT", false, false); }
bool basADODB_InitINIgCNT() { return OpenFromIni("basADODB_InitINIgCNT", true, true); }

Value GetDBServerDate() {
  Value result;
  TrapVoid("GetDBServerDate", Report::Shown, [&] {
    // Read by provider, not by string: an ODBC connection to PostgreSQL stays "MSDASQL" and takes
    // the local clock below.
    const std::string key = DBTypeKey(ConnectionOrShared(), false);
    std::string sql;
    if (key == "SQLOLED") sql = "Select getdate() as SysDate";
    else if (key == "MSDAORA") sql = "Select SysDate From Dual";
    else if (key == "MICROSO") sql = "Select Now() as SysDate";
    else if (key == "SQLITE") sql = "Select now() as SysDate";
    else if (key == "POSTGRE") sql = "Select localtimestamp as SysDate";
    else if (key == "MSDASQL") {
      result = Value(DateTime::Now());
      return;
    } else {
      // An unrecognised key leaves the result null.
      return;
    }
    Recordset rs = gADOCnn->Execute(sql);
    if (!rs.AtEnd()) {
      result = rs.Field(size_t{0});
      // A value that reads as a date is stored as a date; anything else is returned as the
      // database gave it.
      if (auto date = result.AsDate()) result = Value(*date);
    }
  });
  return result;
}

std::string ADOErrorsText(const Connection& connection) {
  const auto& errors = connection.Errors();
  if (errors.empty()) return "";
  std::string text;
  for (const DbError& e : errors)
    text += "錯誤代號: " + std::to_string(e.number) + "\r\n" + "   說明: " + e.description + "\r\n" +
            "   來源: " + e.source + "\r\n" + "   SQL State: " + e.sqlState + "\r\n" +
            "   Native Error: " + std::to_string(e.nativeError) + "\r\n";
  // Each error takes five lines, followed by the total count.
  return text + "\r\n\r\n    ADO Error Count: " + std::to_string(errors.size());
}

void ShowADOErrors(const ConnectionPtr& connection) {
  // Any exception while formatting or showing is swallowed, so showing errors never raises.
  try {
    if (!connection) return;
    const std::string text = ADOErrorsText(*connection);
    if (!text.empty()) Ui().MsgBox(text, vbCritical, AppTitle());
  } catch (...) {
  }
}

void ResetSharedConnection() {
  gADOCnn.reset();
  gGCNT.clear();
  gDBPwd.clear();
  gAPID.clear();
  // After the dialect reset, the date quote is set back to an apostrophe.
  ResetDialect();
  gDBDateQuote = "'";
}

}  // namespace backroom
