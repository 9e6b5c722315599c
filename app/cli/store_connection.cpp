// The store database of the commands that work on it.
#include <CLI/CLI.hpp>

#include "app/cli/commands.h"
#include "base/error.h"
#include "db/connection_string.h"
#include "db/connections.h"

namespace backroom {
namespace {

std::string& ConnectOption() {
  static std::string value;
  return value;
}

}  // namespace

void AddConnectOption(CLI::App& app) {
  app.add_option("--connect", ConnectOption(),
                 "Connection string of the store database (default: the one the settings store names)")
      ->envname("BACKROOM_CONNECT");
}

void OpenStoreConnection() {
  if (ConnectOption().empty()) {
    // Ends the program with its own message when the settings name no database or it cannot be opened.
    basADODB_InitGCNT();
    return;
  }
  if (!ConnectADO(ConnectOption(), gADOCnn)) {
    const auto& errors = gADOCnn ? gADOCnn->Errors() : std::vector<DbError>{};
    Raise(kErrInvalidCall, "cannot open " + MaskPassword(ConnectOption()) +
                               (errors.empty() ? "" : ": " + errors.front().description));
  }
  basADODB_SetDBType();
}

}  // namespace backroom
