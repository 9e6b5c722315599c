#pragma once
// Every question or notice to a person goes through these hooks. The headless default (the upload
// run, the command line) writes notices to stderr, answers every question No or Cancel and never
// blocks; the Qt windows install their own; tests install a scripted one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace backroom {

// Message box styles and answers, numbered as the Windows message box numbers them.
enum MsgBoxStyle : int {
  vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
  vbRetryCancel = 5, vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
  vbDefaultButton2 = 256,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

enum MousePointer : int { vbDefault = 0, vbHourglass = 11 };

// What the confirmation dialog shows: a message, an optional list (rows of cells, the first
// fixedRows rows and fixedCols columns being headers) and one, two or three buttons.
struct SureRequest {
  std::string message;
  std::string title;
  bool okOnly = true;
  std::vector<std::vector<std::string>> list;
  int fixedRows = 0, fixedCols = 0;
  std::string okTitle = "確定", cancelTitle = "取消", optionTitle;
  bool shortSize = false;
};
enum class SureAnswer { Cancel, OK, Option };

class UiHooks {
 public:
  virtual ~UiHooks() = default;
  virtual void Beep() = 0;
  // Shows a message box; returns the answer, or 0 when no box could be shown.
  virtual int MsgBox(const std::string& text, int style, const std::string& title) = 0;
  // Asks for a text; nullopt when cancelled.
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
  virtual void SetMousePointer(int pointer) = 0;
  // Shows the confirmation dialog and returns the button that closed it.
  virtual SureAnswer ShowSure(const SureRequest& request);
  // Lets pending window events run (the DoEvents of a waiting operation).
  virtual void DoEvents() {}
};

// Writes notices to stderr and answers every question with its negative button.
class HeadlessUi : public UiHooks {
 public:
  void Beep() override {}
  int MsgBox(const std::string& text, int style, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  void SetMousePointer(int) override {}
};

UiHooks& Ui();
// Installs hooks for the process; nullptr restores the headless default. The caller keeps ownership.
void SetUi(UiHooks* hooks);

// The title of message boxes: the program's name.
std::string AppTitle();

// Ending the program. The default hook exits the process with the status; tests replace it
// (a replacement must not return: throw ProgramEnded of base/error.h instead).
using EndHook = std::function<void(int status)>;
void SetEndHook(EndHook hook);
[[noreturn]] void End(int status = 0);

}  // namespace backroom
