/*
 * Keeps a grid of cells between calls and passes it with the message to the UI hook. AddLine fills
 * the grid one row per call, while PickRST replaces it with one row per field and one column per
 * record. ClearMsgFrom empties it.
 */
#include "db/sure_dialog.h"

#include "base/error.h"
#include "base/text_compare.h"

namespace backroom {

bool SureDialog::SHOWMSG(const std::string& pvMsg, const std::string& pvTitle, const std::string& pvReturn,
                         Recordset* pRST, const std::string& pvButtonOKTitle,
                         const std::string& pvButtonCancelTitle, bool pbShortSize,
                         const std::string& pvButtonOptionTitle) {
  // A failure inside is trapped and shown, and the call then returns false.
  return Trap("SHOWMSG", Report::Shown, false, [&] {
    Ui().DoEvents();
    if (pRST) PickRST(*pRST);
    SureRequest request;
    request.message = pvMsg;
    request.title = pvTitle;
    request.okOnly = EqualsNoCase(pvReturn, "N");
    // A list with no record column is not shown.
    const bool listShown = !rows_.empty() && !(rows_.front().size() == 1);
    if (listShown) request.list = rows_;
    request.fixedRows = fixedRows_;
    request.fixedCols = fixedCols_;
    request.okTitle = pvButtonOKTitle;
    request.cancelTitle = pvButtonCancelTitle;
    request.optionTitle = pvButtonOptionTitle;
    // The short size applies only when there is no grid at all, not when a one-column grid was
    // merely hidden.
    request.shortSize = rows_.empty() && pbShortSize;
    // Reset before showing, so a Cancel or a failure leaves it false.
    BUTTONOPTION = false;
    const SureAnswer answer = Ui().ShowSure(request);
    BUTTONOPTION = answer == SureAnswer::Option;
    return answer != SureAnswer::Cancel;
  });
}

void SureDialog::AddLine(const std::string& pvLine) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t tab; (tab = pvLine.find('\t', start)) != std::string::npos; start = tab + 1)
    cells.push_back(pvLine.substr(start, tab - start));
  cells.push_back(pvLine.substr(start));
  // Earlier rows are cut or padded to the new row's width, so three-cell rows followed by "a\tb"
  // all end up with two cells.
  for (auto& row : rows_) row.resize(cells.size());
  rows_.push_back(std::move(cells));
}

void SureDialog::ClearMsgFrom() {
  rows_.clear();
  fixedCols_ = fixedRows_ = 0;
  fontSize_ = 12;
}

void SureDialog::SetList(int pvFixedCols, int pvFixedRows, double pvFontSize) {
  fixedCols_ = pvFixedCols;
  fixedRows_ = pvFixedRows;
  fontSize_ = pvFontSize;
}

void SureDialog::PickRST(Recordset& pRST) {
  rows_.clear();
  // An exhausted recordset leaves the grid empty but keeps the fixed settings as they were.
  if (pRST.AtEnd()) return;
  for (size_t i = 0; i < pRST.FieldCount(); ++i) rows_.push_back({pRST.FieldInfo(i).name});
  // Field names form the first column, held fixed as headers.
  fixedCols_ = 1;
  for (; !pRST.AtEnd(); pRST.MoveNext())
    for (size_t i = 0; i < pRST.FieldCount(); ++i) rows_[i].push_back(pRST.Field(i).ToText());
}

}  // namespace backroom
