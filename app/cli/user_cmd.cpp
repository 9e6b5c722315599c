// backroom user: the users of the menu system in the store database.
#include <CLI/CLI.hpp>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "app/cli/commands.h"
#include "base/error.h"
#include "db/records.h"
#include "db/rights.h"

namespace backroom {
namespace {

// One line of standard input; on a terminal the prompt goes to stderr and the typing is not echoed.
std::optional<std::string> ReadSecretLine(const std::string& prompt) {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  const bool echoOff = terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // Echo goes off before the prompt shows: TCSAFLUSH drops what was typed before it.
  if (echoOff) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  if (terminal) std::fprintf(stderr, "%s", prompt.c_str());
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (terminal) std::fputc('\n', stderr);
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

void AddUserCommands(CLI::App& app) {
  auto userId = std::make_shared<std::string>();
  CLI::App* user = app.add_subcommand("user", "Users of the menu system in the store database");
  user->require_subcommand(1);

  CLI::App* passwd = user->add_subcommand(
      "passwd", "Set a user's password, read as one line from standard input (not echoed on a terminal)");
  passwd->add_option("USERID", *userId, "User ID")->required();
  passwd->callback([userId] {
    OpenStoreConnection();
    ClearErr();
    if (!QryByKeyText("ID_USER", "UserID", *userId)) {
      // The lookup only shows its errors: a failed query must not read as "no such user".
      if (Err().number) Raise(Err().number, Err().description);
      std::fprintf(stderr, "backroom: no user %s\n", userId->c_str());
      throw CLI::RuntimeError(kExitNotFound);
    }
    const std::optional<std::string> password = ReadSecretLine("New password for " + *userId + ": ");
    // An empty or missing line is far more likely a mistake than a wish for no password.
    if (!password || password->empty()) {
      std::fprintf(stderr, "backroom: no password given; the password of %s is unchanged\n", userId->c_str());
      throw CLI::RuntimeError(kExitFailure);
    }
    // A failure has already been shown on stderr by UpdUserPwd itself.
    if (!UpdUserPwd(*password, *userId)) throw CLI::RuntimeError(kExitFailure);
  });
}

}  // namespace backroom
