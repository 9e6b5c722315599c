#include "base/ui.h"

#include <cstdio>
#include <cstdlib>

#include "base/global_settings.h"

namespace backroom {
namespace {

UiHooks* gInstalled = nullptr;
EndHook& CurrentEndHook() {
  static EndHook hook;
  return hook;
}

// The negative button of each box style: what an unattended program answers.
int NegativeAnswer(int style) {
  switch (style & 0xF) {
    case vbOKOnly: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbCancel;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
  }
}

}  // namespace

int HeadlessUi::MsgBox(const std::string& text, int style, const std::string& title) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  return NegativeAnswer(style);
}

std::optional<std::string> HeadlessUi::InputBox(const std::string& prompt, const std::string& title,
                                                const std::string&) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
  return std::nullopt;
}

SureAnswer UiHooks::ShowSure(const SureRequest& request) {
  // Without a dialog of its own a front end shows the message in a plain box.
  std::string text = request.message;
  for (const auto& row : request.list) {
    text += "\r\n";
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "\t" : "") + row[i];
  }
  const int answer = MsgBox(text, request.okOnly ? vbOKOnly : vbOKCancel, request.title.empty() ? AppTitle() : request.title);
  return answer == vbOK ? SureAnswer::OK : SureAnswer::Cancel;
}

UiHooks& Ui() {
  static HeadlessUi headless;
  return gInstalled ? *gInstalled : headless;
}

void SetUi(UiHooks* hooks) { gInstalled = hooks; }

std::string AppTitle() { return ExeName(); }

void SetEndHook(EndHook hook) { CurrentEndHook() = std::move(hook); }

void End(int status) {
  if (CurrentEndHook()) CurrentEndHook()(status);
  std::exit(status);
}

}  // namespace backroom
