#pragma once
// Advisory edit locks kept in the rows themselves: EditInfo names the holder ("" when free) and
// EditTime is the server time of the last lock or unlock. A held lock is no barrier: the user is
// told who holds it and may take it over. All four run on gADOCnn, show their errors under their
// own names and return false then.
#include <string>

namespace backroom {

// Locks the row for this workstation (gLoginWS); false when the row is missing or the user
// declines to take over a lock that is held (by anyone, this workstation included).
bool TXChkLock(const std::string& table, long long rno);
// Frees the row whoever holds it; true when the statement ran.
bool TXUnLock(const std::string& table, long long rno);

// The same by a key text "COLUMN=VALUE" for the user (gUserID): COLUMN must be a plain name of a
// column of the table; VALUE is compared as a quoted literal (SQLQuote), so the read and the
// update select the same rows. Any other key text is refused as an error.
bool TXChkLockByKey(const std::string& table, const std::string& key);
bool TXUnLockByKEY(const std::string& table, const std::string& key);

}  // namespace backroom
