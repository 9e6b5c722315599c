#pragma once
// UI hooks for tests: records every box, beep and pointer change, and answers questions from a script.
#include <deque>
#include <string>
#include <vector>

#include "base/ui.h"

namespace backroom::test {

class ScriptedUi : public UiHooks {
 public:
  struct Box {
    std::string text;
    int style;
    std::string title;
  };
  ScriptedUi() { SetUi(this); }
  ~ScriptedUi() override { SetUi(nullptr); }

  // Answers given to the next boxes, in order; when the script is empty a box gets OK (OK-only) or No.
  std::deque<int> answers;
  std::deque<std::optional<std::string>> inputs;
  std::vector<Box> boxes;
  std::vector<std::string> prompts;
  int beeps = 0;
  std::vector<int> pointers;

  void Beep() override { ++beeps; }
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    boxes.push_back({text, style, title});
    if (!answers.empty()) {
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    return (style & 0xF) == vbOKOnly ? vbOK : vbNo;
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&,
                                      const std::string&) override {
    prompts.push_back(prompt);
    if (inputs.empty()) return std::nullopt;
    auto v = inputs.front();
    inputs.pop_front();
    return v;
  }
  void SetMousePointer(int pointer) override { pointers.push_back(pointer); }
  // Confirmation dialogs: recorded; answered from the same script (vbOK / vbCancel / vbRetry for the
  // third button), OK for the OK-only form when the script is empty.
  std::vector<SureRequest> sures;
  SureAnswer ShowSure(const SureRequest& request) override {
    sures.push_back(request);
    int a = request.okOnly ? vbOK : vbCancel;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    return a == vbOK || a == vbYes ? SureAnswer::OK : a == vbRetry ? SureAnswer::Option : SureAnswer::Cancel;
  }
};

}  // namespace backroom::test
