#pragma once
// The message database: user-message texts by ID, with place-holders "%%1", "%%2", "%%3".
#include <optional>
#include <string>

#include "db/connection.h"

namespace backroom {

extern ConnectionPtr gMsgCnn;
// "Select * From Msg Where MsgID = ?" on gMsgCnn, prepared by InitMsgDB.
extern std::optional<Statement> gMsgCmd;
// The result of the last lookup.
extern Recordset gMsgRst;

// Opens the file that [PARAM] IDMSG of gINIFile names (default IDMSG.MDB), relative to the program
// folder, and prepares the lookup. A missing file is told in a box; other errors are shown.
bool InitMsgDB();

// The message text with the given place-holders filled in; the ID itself when the table has no
// such message; "" on error (also before InitMsgDB has succeeded).
std::string IDMSG(const std::string& msgId, const std::optional<std::string>& value1 = std::nullopt,
                  const std::optional<std::string>& value2 = std::nullopt,
                  const std::optional<std::string>& value3 = std::nullopt);
std::string LocalMsg(const std::string& msgId, const std::optional<std::string>& value1 = std::nullopt,
                     const std::optional<std::string>& value2 = std::nullopt,
                     const std::optional<std::string>& value3 = std::nullopt);

// Closes the message database and empties its state (tests).
void ResetMsgDB();

}  // namespace backroom
