#pragma once
// The shared connection of the module set, its dialect, and the openers of further connections.
#include <optional>
#include <string>

#include "base/dialect.h"
#include "base/value.h"
#include "db/connection.h"

namespace backroom {

inline ConnectionPtr gADOCnn;
inline std::string gGCNT;   // the connection string last used for gADOCnn, password appended
inline std::string gDBPwd;  // the database password appended to gGCNT
inline std::string gAPID;   // the application whose connection settings were read

// Opens gADOCnn for the application (default: setting SYS/ID/APID) from ID_KIT/ADOCntStr and the
// enciphered ID_KIT/DBPWD. A missing setting or a failed open shows why and ends the program.
bool basADODB_InitGCNT(const std::optional<std::string>& appId = std::nullopt,
                       const std::optional<Value>& commandTimeout = std::nullopt);
// Opens gADOCnn from [PARAM] GCNT of the settings file, asking for a password when it has none.
bool basADODB_SetINIGCNT();
bool basADODB_InitINIgCNT();

bool ConnectADO(const std::string& connectionString, ConnectionPtr& connection,
                const std::optional<double>& commandTimeout = std::nullopt);
bool ConnectSQL(const std::string& server, const std::string& database, const std::string& userId,
                const std::string& password, ConnectionPtr& connection);
bool ConnectADB(const std::string& connectionString);
bool ConnectMDB(const std::string& path, ConnectionPtr& connection);

// The connection an operation runs on: the one given, else gADOCnn. Raises error 91 when neither is set.
Connection& ConnectionOrShared(const ConnectionPtr& connection = nullptr);

// Sets the dialect fields from the connection (gADOCnn when none is given) or from the type key.
void basADODB_SetDBType(const ConnectionPtr& connection = nullptr,
                        const std::optional<std::string>& typeKey = std::nullopt);
// The type key of a connection: "POSTGRE" when its string names PostgreSQL, else the first seven
// letters of its provider in upper case.
std::string DBTypeKey(const Connection& connection, bool byConnectionString = true);

// The database server's clock, or null.
Value GetDBServerDate();
// Shows the connection's error list (passwords masked).
void ShowADOErrors(const ConnectionPtr& connection);
// The text ShowADOErrors shows; "" when the list is empty.
std::string ADOErrorsText(const Connection& connection);

// Whether any network interface other than loopback is up.
bool IsNetworkAlive();

// Closes gADOCnn and empties its state (tests, the command line).
void ResetSharedConnection();

}  // namespace backroom
