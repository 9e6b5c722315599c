#pragma once
// The confirmation dialog: one instance that keeps its list between calls, shown through the UI
// hooks (a window in the Qt front end, stderr in the headless one).
#include <string>
#include <vector>

#include "base/ui.h"
#include "db/connection.h"

namespace backroom {

class SureDialog {
 public:
  // Shows the message (and the list); true for OK or Option, false for Cancel or a failure.
  // pvReturn "N" (any case) shows only OK.
  bool SHOWMSG(const std::string& pvMsg, const std::string& pvTitle = "", const std::string& pvReturn = "N",
               Recordset* pRST = nullptr, const std::string& pvButtonOKTitle = "確定",
               const std::string& pvButtonCancelTitle = "取消", bool pbShortSize = false,
               const std::string& pvButtonOptionTitle = "");
  // Appends a row of tab-separated cells; every row takes this row's number of cells.
  void AddLine(const std::string& pvLine);
  void ClearMsgFrom();
  void SetList(int pvFixedCols, int pvFixedRows, double pvFontSize);
  // Fills the list from the recordset's current row to its end, one column per record.
  void PickRST(Recordset& pRST);

  bool BUTTONOPTION = false;
  std::string fvFormSize;
  const std::vector<std::vector<std::string>>& List() const { return rows_; }

 private:
  std::vector<std::vector<std::string>> rows_;
  int fixedCols_ = 0, fixedRows_ = 0;
  double fontSize_ = 12;
};

inline SureDialog frmSure;

}  // namespace backroom
