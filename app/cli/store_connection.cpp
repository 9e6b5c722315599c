// The store database of the commands that work on it.
#include <CLI/CLI.hpp>

#include "app/cli/commands.h"
#include "base/error.h"
#include "base/text_compare.h"
#include "db/connection_string.h"
#include "db/connections.h"

namespace backroom {
namespace {

std::string& ConnectOption() {
  static std::string value;
  return value;
}

}  // namespace

std::string ConnectOptionValue() {
  const std::string& given = ConnectOption();
  auto items = ParseConnectionString(given);
  if (!EqualsNoCase(TrimBlanks(ConnectionStringValue(items, "Provider").value_or("")), "SQLite")) return given;
  // InitGlobal has moved to the program folder: a relative file means the caller's folder.
  bool relative = false;
  for (auto& item : items)
    if (EqualsNoCase(item.key, "Data Source") && !item.value.empty() && item.value.front() != '/') {
      item.value = UserPath(item.value);
      relative = true;
    }
  if (!relative) return given;
  std::string resolved;
  for (const auto& item : items) resolved += (resolved.empty() ? "" : ";") + item.key + "=" + item.value;
  return resolved;
}

void AddConnectOption(CLI::App& app) {
  app.add_option("--connect", ConnectOption(),
                 "Connection string of the store database (default: the one the settings store names)")
      ->envname("BACKROOM_CONNECT");
}

void OpenStoreConnection() {
  const std::string connect = ConnectOptionValue();
  if (connect.empty()) {
    // Ends the program with its own message when the settings name no database or it cannot be opened.
    basADODB_InitGCNT();
    return;
  }
  if (!ConnectADO(connect, gADOCnn)) {
    const auto& errors = gADOCnn ? gADOCnn->Errors() : std::vector<DbError>{};
    Raise(kErrInvalidCall, "cannot open " + MaskPassword(connect) +
                               (errors.empty() ? "" : ": " + errors.front().description));
  }
  basADODB_SetDBType();
}

}  // namespace backroom
