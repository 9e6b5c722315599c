/*
 * Looks up user-message texts by ID in a separate Jet database named by the INI file, through one
 * prepared statement that IDMSG and LocalMsg share. InitMsgDB must succeed first: it drops any
 * earlier connection, opens the file and prepares the query into gMsgCmd. Until then every lookup
 * raises error 91 inside Trap and yields "". Each lookup reuses gMsgRst, closing its previous
 * result before the new query.
 */
#include "db/messages.h"

#include "base/error.h"
#include "base/global_settings.h"
#include "base/ini.h"
#include "base/paths.h"
#include "base/ui.h"

namespace backroom {

// One translation unit, so the lookup's recordset and command go before their connection.
ConnectionPtr gMsgCnn;
std::optional<Statement> gMsgCmd;
Recordset gMsgRst;

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again: "%%1" replaced by "x%%1" gives "x%%1", not an endless loop.
void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

std::string Lookup(std::string_view procName, const std::string& msgId, const std::optional<std::string>& value1,
                   const std::optional<std::string>& value2, const std::optional<std::string>& value3) {
  // Silent: a failure is logged but not shown, and the caller gets "".
  return Trap(procName, Report::Silent, std::string(), [&]() -> std::string {
    if (!gMsgCmd) Raise(91, "Object variable or With block variable not set");
    gMsgRst.Close();
    gMsgRst = gMsgCmd->Query({Value(msgId)});
    // The ID itself comes back, so an unknown message still shows something readable.
    if (gMsgRst.AtEnd()) return msgId;
    std::string text = gMsgRst["MsgText"].ToText();
    // A later place-holder is filled only when every earlier one was given.
    if (value1) {
      ReplaceAll(text, "%%1", *value1);
      if (value2) {
        ReplaceAll(text, "%%2", *value2);
        if (value3) ReplaceAll(text, "%%3", *value3);
      }
    }
    return text;
  });
}

}  // namespace

void ResetMsgDB() {
  gMsgRst.Close();
  gMsgCmd.reset();
  gMsgCnn.reset();
}

bool InitMsgDB() {
  return Trap("InitMsgDB", Report::Shown, false, [] {
    std::string name = ReadINI(gINIFile, "PARAM", "IDMSG");
    if (name.empty()) name = "IDMSG.MDB";
    const std::string path = ProgramFolder() + "/" + name;
    if (!FileExists(path)) {
      Ui().MsgBox("Error Open MSGDB" ":" + path, vbInformation, AppTitle());
      return false;
    }
    // Resetting first means that if a later step fails, gMsgCmd stays empty and lookups return ""
    // rather than using a stale connection.
    ResetMsgDB();
    gMsgCnn = std::make_shared<Connection>();
    gMsgCnn->Open("Provider=Microsoft.Jet.OLEDB.4.0;data source=" + path + ";", 15, 5);
    gMsgCmd.emplace(gMsgCnn->Prepare("Select * From Msg Where MsgID = ?"));
    return true;
  });
}

std::string IDMSG(const std::string& msgId, const std::optional<std::string>& value1,
                  const std::optional<std::string>& value2, const std::optional<std::string>& value3) {
  return Lookup("IDMSG", msgId, value1, value2, value3);
}

std::string LocalMsg(const std::string& msgId, const std::optional<std::string>& value1,
                     const std::optional<std::string>& value2, const std::optional<std::string>& value3) {
  return Lookup("LocalMsg", msgId, value1, value2, value3);
}

}  // namespace backroom
