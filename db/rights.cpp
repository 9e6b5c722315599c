/*
 * Handles run rights and login context. SetIDRun saves the login context and the menu connection
 * into the settings store and starts a program. SetRight reads that context back, blanks it, and
 * loads the group's flags for one program from ID_Right into gRightA, gRightD, gRightU and
 * gRightP, hiding form buttons whose flag is not "Y". ChkRight, ChkRightADUQP and EnableMenu
 * answer later questions about single programs or menu items. UpdUserPwd and ResetLogin change or
 * drop the session's credentials. The kDevIdentity group skips the database checks.
 */
#include "db/rights.h"

#include <cstdint>
#include <utility>

#include "base/bytes.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/paths.h"
#include "base/settings_store.h"
#include "base/sql_literals.h"
#include "base/system.h"
#include "base/text_compare.h"
#include "base/ui.h"
#include "db/connection_string.h"
#include "db/connections.h"
#include "db/messages.h"

namespace backroom {
namespace {

constexpr const char* kApp = "SYS";
constexpr const char* kSection = "ID";
constexpr const char* kDevIdentity = "IDKIT";

// Filters by group and program only, not by APID as SetRight's query does.
std::string RightRowQuery(const std::string& grpId, const std::string& progId) {
  return "Select * from ID_Right " + std::string(" Where GrpID = ") + SQLQuote(grpId) +
         " And ProgID = " + SQLQuote(progId);
}

}  // namespace

bool SetIDRun(const std::string& commandLine) {
  return Trap("SetIDRun", Report::Shown, false, [&] {
    // The settings file is no place for the menu database's password in the clear: it goes apart,
    // enciphered, as the store connection's own password does.
    const PasswordSplit split = SplitPassword(gIDMenuCntStr);
    SaveSetting(kApp, kSection, "IDMENUCNTSTR", split.connectionString);
    SaveSetting(kApp, kSection, "IDMENUPWD", Encrypt(split.password, CipherKey()));
    SaveSetting(kApp, kSection, "GrpID", gGrpID);
    SaveSetting(kApp, kSection, "UserID", gUserID);

    // The words serve only the empty check and the error text; ShellAndWait gets the whole command
    // line.
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) Raise(kErrInvalidCall, "no program to start");
    // A zero time limit starts without waiting and, unlike ShellWindow, tells a program that
    // could not start.
    const std::int32_t started = ShellAndWait(commandLine, vbNormalFocus, 0);
    // A result below kWaitFailed means the start failed; subtracting kObjectErrorBase gives the
    // error number Trap reports.
    if (started < kWaitFailed) Raise(started - kObjectErrorBase, "cannot start " + words.front());
    return true;
  });
}

bool SetRight(const std::string& progId, std::string& message, RightsForm* form) {
  return Trap("SetRight", Report::Shown, false, [&] {
    // Cleared first, so a true return leaves it empty. A refusal fills it with a local message,
    // while an exception leaves it empty and shows the error instead.
    message.clear();
    gIDMenuCntStr = GetSetting(kApp, kSection, "IDMENUCNTSTR");
    if (ChkDevIDE()) {
      gGrpID = gUserID = kDevIdentity;
      gIDMenuCntStr = "PROVIDER=SQLOLEDB;DATA SOURCE=(local);INITIAL CATALOG=ZO35ZUZU;USER ID=SA;Password=;";
      gRightA = gRightD = gRightU = gRightP = "Y";
      return true;
    }
    gGrpID = GetSetting(kApp, kSection, "GrpID");
    gUserID = GetSetting(kApp, kSection, "UserID");
    const std::string password = Encrypt(GetSetting(kApp, kSection, "IDMENUPWD"), CipherKey());
    if (!password.empty()) gIDMenuCntStr += ";Password=" + password + ";";
    // Blanking the four keys right after reading them means a second SetRight without a new
    // SetIDRun finds no context.
    for (const char* key : {"IDMENUCNTSTR", "IDMENUPWD", "GrpID", "UserID"}) SaveSetting(kApp, kSection, key, "");

    ConnectionPtr menu;
    if (!ConnectADO(gIDMenuCntStr, menu)) {
      // MaskPassword keeps the password out of the message box.
      Ui().MsgBox(IDMSG("Connect_IDMENU_Fail") + "\r\n" + MaskPassword(gIDMenuCntStr), vbCritical, AppTitle());
      return false;
    }
    Recordset user = menu->Execute("Select * from ID_User " + std::string(" Where UserID = ") + SQLQuote(gUserID));
    if (user.AtEnd()) {
      message = LocalMsg("ErrorNoUserRec");
      return false;
    }
    gUserPwd = user["UserPwd"].ToText();

    Recordset right = menu->Execute("Select * from ID_Right " + std::string(" Where GrpID = ") + SQLQuote(gGrpID) +
                                    " And APID = " + SQLQuote(gAPID) + " And ProgID = " + SQLQuote(UpperAscii(progId)));
    if (right.AtEnd()) {
      message = LocalMsg("ErrorNoRightRec");
      return false;
    }
    // Only the exact text "N" refuses the run; any other value, including "", lets it through.
    // ChkRight instead demands "Y".
    if (right["RFlag"].ToText() == "N") {
      message = LocalMsg("ErrorNoRunRight");
      return false;
    }
    gRightA = right["AFlag"].ToText();
    gRightD = right["DFlag"].ToText();
    gRightU = right["UFlag"].ToText();
    // Kept local because the one flag governs both the query and the browse button.
    const std::string query = right["QFlag"].ToText();
    gRightP = right["PFlag"].ToText();

    if (form) {
      // The pairs hold references to the flags. The comparison is exact, so a flag of "y" still
      // hides its button.
      const std::pair<const std::string&, const char*> buttons[] = {
          {gRightA, "cmdAddnew"}, {query, "cmdQuery"},   {query, "cmdBrowse"},
          {gRightU, "cmdUpdate"}, {gRightD, "cmdDelete"}, {gRightP, "cmdPrint"},
      };
      for (const auto& [flag, button] : buttons)
        if (flag != "Y") form->HideButton(button);
    }
    return true;
  });
}

bool ChkRight(const std::string& grpId, const std::string& progId) {
  return Trap("ChkRight", Report::Shown, false, [&] {
    // Both the group and the user must be the development identity. ChkRightADUQP needs only the
    // group, or "ADMIN".
    if (gGrpID == kDevIdentity && gUserID == kDevIdentity) return true;
    Recordset rs = ConnectionOrShared().Execute(RightRowQuery(grpId, progId));
    return !rs.AtEnd() && UpperAscii(rs["RFlag"].ToText()) == "Y";
  });
}

std::string ChkRightADUQP(const std::string& grpId, const std::string& progId, const std::string& right) {
  return Trap("ChkRightADUQP", Report::Shown, std::string(), [&]() -> std::string {
    if (gGrpID == kDevIdentity || gGrpID == "ADMIN") return "Y";
    ConnectionPtr menu;
    // Opens a fresh menu connection on each call.
    if (!ConnectADO(gIDMenuCntStr, menu)) return "";
    Recordset rs = menu->Execute(RightRowQuery(grpId, progId));
    if (rs.AtEnd()) return "";
    const std::string letter = UpperAscii(right);
    // The right's first letter picks the column: "q" becomes "Q" and returns QFlag. "" or a longer
    // text such as "QA" matches none and gives "".
    for (const char* flag : {"AFlag", "DFlag", "UFlag", "QFlag", "PFlag"})
      if (letter.size() == 1 && letter[0] == flag[0]) return UpperAscii(rs[flag].ToText());
    return "";
  });
}

void EnableMenu(MenuForm& form) {
  std::vector<MenuForm::Item> items;
  // If reading the items fails, the list stays empty and nothing is disabled.
  TrapVoid("EnableMenu", Report::None, [&] { items = form.MenuItems(); });
  for (const MenuForm::Item& item : items) {
    // Each item has its own trap, so one failing check does not stop the rest.
    TrapVoid("EnableMenu", Report::None, [&] {
      // Items whose name starts with "menu" are never disabled.
      if (item.name.starts_with("menu")) return;
      // The tag may be a whole path of the program, with either separator.
      const std::string progId = GetFileNameNoExt(GetFileName(item.tag));
      if (!ChkRight(gGrpID, progId)) form.DisableMenuItem(item.name);
    });
  }
}

bool UpdUserPwd(const std::string& newPassword, const std::string& userId) {
  // Builds the same statement twice: once with a masked password for the error entry, once with
  // the real one.
  const auto statement = [&](const std::string& password) {
    return "UPDATE " + std::string("ID_User") + " SET UserPwd = " + password + " , PwdUpdDate = " + gDBNow +
           " WHERE UserID = " + SQLQuote(userId);
  };
  // The error entry names the statement but not the password: the cipher is reversible.
  const std::string entryName = "UpdUserPwd\r\nSQL: " + statement("'****'");
  return Trap(entryName, Report::Shown, false, [&] {
    ConnectionOrShared().Execute(statement(SQLQuote(EncodePassword(newPassword))));
    return true;
  });
}

void ResetLogin() {
  // gUserID and gLoginWS are kept; only the group, menu connection, password and right flags are
  // emptied.
  for (std::string* s : {&gGrpID, &gIDMenuCntStr, &gUserPwd, &gRightA, &gRightD, &gRightU, &gRightP}) s->clear();
}

}  // namespace backroom
