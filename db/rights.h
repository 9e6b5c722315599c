#pragma once
// Users, rights and menus. A menu program logs the user in and hands the login to the program it
// starts through the settings store (SYS/ID); the started program takes it over once (SetRight),
// reads the user and its group's rights from the menu-system database and hides the buttons of
// what the group may not do.
#include <string>
#include <vector>

namespace backroom {

// The login state of the running program (gUserID lives with the global settings).
inline std::string gGrpID;
inline std::string gIDMenuCntStr;  // connection string of the menu-system database
inline std::string gUserPwd;       // the user's password as stored (enciphered, hexadecimal)
inline std::string gRightA, gRightD, gRightU, gRightP;  // AFlag, DFlag, UFlag, PFlag of this program

// A window with operation buttons that SetRight may hide.
class RightsForm {
 public:
  virtual ~RightsForm() = default;
  // Hides the named button; a name the window has no button for is ignored.
  virtual void HideButton(const std::string& name) = 0;
};

// A window with menu items, each carrying the program it starts in its tag.
class MenuForm {
 public:
  struct Item {
    std::string name, tag;
  };
  virtual ~MenuForm() = default;
  virtual std::vector<Item> MenuItems() const = 0;
  virtual void DisableMenuItem(const std::string& name) = 0;
};

// Hands the login over (SYS/ID: IDMENUCNTSTR, GrpID, UserID) and starts the command line without a
// shell, without waiting. The menu database's password goes apart, enciphered, to SYS/ID/IDMENUPWD.
bool SetIDRun(const std::string& commandLine);
// Takes the login over and clears the hand-over. False with the reason in message when the user or
// the program's right row is missing or the run right is "N"; a menu database that cannot be
// reached is shown instead. In a development set-up: the IDKIT identity with every right.
bool SetRight(const std::string& progId, std::string& message, RightsForm* form = nullptr);
// The group's run right (RFlag "Y", any case) on gADOCnn.
bool ChkRight(const std::string& grpId, const std::string& progId);
// The group's flag for the right letter "A", "D", "U", "Q" or "P" (any case) in upper case; "" for
// another letter, a missing row or a failure. Groups IDKIT and ADMIN (by gGrpID) have every right.
std::string ChkRightADUQP(const std::string& grpId, const std::string& progId, const std::string& right);
// Disables the menu items whose program gGrpID may not run; items named "menu…" are left alone.
void EnableMenu(MenuForm& form);
// Stores the password in its enciphered form and stamps PwdUpdDate; true when the statement ran.
bool UpdUserPwd(const std::string& newPassword, const std::string& userId);

// Empties the login state (tests).
void ResetLogin();

}  // namespace backroom
