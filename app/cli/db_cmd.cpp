// backroom db: the store database itself.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/cli/commands.h"
#include "base/bytes.h"
#include "base/dialect.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/settings_store.h"
#include "base/text_compare.h"
#include "db/connection_string.h"
#include "db/connections.h"
#include "db/sql_script.h"

namespace backroom {
namespace {

// Failure number used both for an existing SQLite file and for a server database that already
// holds xxPARAM.
constexpr long kErrFileAlreadyExists = 58;

struct DbArgs {
  // Held through a shared_ptr so that the init callback reads the value parse stored.
  // capture_default_str shows "QD" in the help.
  std::string apid = "QD";
};

std::string SchemaFile(const std::string& name) {
  // Example: program folder /opt/store/bin and store.sqlite.sql give
  // /opt/store/DAT/schema/store.sqlite.sql once lexically_normal folds the "..".
  const std::string path =
      std::filesystem::path(ProgramFolder() + "/../DAT/schema/" + name).lexically_normal().string();
  if (!std::filesystem::is_regular_file(path)) Raise(kErrFileNotFound, "the schema file " + path + " is missing");
  return path;
}

// Runs the schema in one transaction, so that a failing statement leaves no half-made database behind.
void CreateSchema(Connection& cnn, const std::string& script) {
  cnn.BeginTrans();
  try {
    RunSqlScript(cnn, script);
    cnn.CommitTrans();
  } catch (...) {
    try {
      cnn.RollbackTrans();
    } catch (...) {
    }
    throw;
  }
}

// A new SQLite file; an existing file, whatever it holds, is refused and left as it is.
std::string CreateSqliteStore(std::string file) {
  if (file.empty()) Raise(kErrInvalidCall, "the connection string names no Data Source");
  // absolute() uses the current folder, which InitGlobal has made the program folder;
  // ConnectOptionValue has already resolved a relative --connect file against the caller's folder.
  file = std::filesystem::absolute(file).lexically_normal().string();
  // The schema is checked before the file is made, so a missing schema leaves no empty database
  // file behind.
  const std::string script = SchemaFile("store.sqlite.sql");
  // O_EXCL makes the existence check and the creation one step, so an existing file fails with
  // EEXIST instead of being truncated, and a file removed below is always one this call made.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST)
      Raise(kErrFileAlreadyExists, "the store database " + file + " exists already; it was left as it is");
    RaiseErrno(errno, file);
  }
  ::close(fd);
  const std::string connectionString = "Provider=SQLite;Data Source=" + file;
  try {
    Connection cnn;
    cnn.Open(connectionString);
    CreateSchema(cnn, script);
  } catch (...) {
    std::filesystem::remove(file);  // ours: made above
    throw;
  }
  return connectionString;
}

// A server database that must exist already and hold no store tables yet.
void CreateServerStore(const std::string& connectionString) {
  auto cnn = std::make_shared<Connection>();
  try {
    cnn->Open(connectionString);
  } catch (const Failure& e) {
    // Raised again with the same number, but with the password masked in the message.
    Raise(e.number(), "cannot open " + MaskPassword(connectionString) + ": " + e.description());
  }
  // Sets gDBType from this connection; anything but PG_SQL is refused before any table is made.
  basADODB_SetDBType(cnn);
  if (gDBType != "PG_SQL")
    Raise(kErrInvalidCall, "db init makes SQLite and PostgreSQL store databases, not " +
                               (gDBType.empty() ? std::string("this one") : gDBType));
  const std::string script = SchemaFile("store.postgres.sql");
  // Only the table xxPARAM in the current schema is looked for, and lower() makes the name match
  // case-insensitive.
  Recordset rs = cnn->Execute(
      "SELECT COUNT(*) AS N FROM information_schema.tables WHERE table_schema = current_schema() AND "
      "lower(table_name) = 'xxparam'");
  if (rs["N"].ToNumber() > 0)
    Raise(kErrFileAlreadyExists, "the database of " + MaskPassword(connectionString) +
                                     " holds a store already (table xxPARAM); it was left as it is");
  CreateSchema(*cnn, script);
}

// Where basADODB_InitGCNT looks: the string without its password, the password enciphered beside it.
void StoreConnectionSettings(const std::string& apid, const PasswordSplit& split) {
  SaveSetting("SYS", "ID", "APID", apid);
  SaveSetting("ID_KIT", "ADOCntStr", apid, split.connectionString);
  if (!split.password.empty())
    SaveSetting("ID_KIT", "DBPWD", apid, Encrypt(split.password, CipherKey()));
  else if (FindSetting("ID_KIT", "DBPWD", apid))
    DeleteSetting("ID_KIT", "DBPWD", apid);  // an older password would be appended to the new string
}

void InitStore(const std::string& connectOption, const std::string& apid) {
  if (apid.empty()) Raise(kErrInvalidCall, "--apid must not be empty");
  PasswordSplit split = SplitPassword(connectOption);
  // Three cases: no --connect makes DAT/STORE.DB beside the program folder; a Provider of SQLite
  // (trimmed, case ignored) makes its Data Source; anything else goes to the server path.
  const auto items = ParseConnectionString(connectOption);
  if (connectOption.empty()) {
    // The made string replaces the split one, so the settings name the absolute file path.
    split.connectionString = CreateSqliteStore(ProgramFolder() + "/../DAT/STORE.DB");
  } else if (EqualsNoCase(TrimBlanks(ConnectionStringValue(items, "Provider").value_or("")), "SQLite")) {
    split.connectionString = CreateSqliteStore(ConnectionStringValue(items, "Data Source").value_or(""));
  } else {
    CreateServerStore(connectOption);
  }
  // Settings are written only after the database exists, so any Raise above leaves the settings
  // store untouched.
  StoreConnectionSettings(apid, split);
  std::printf("Created the store database %s for %s\n", split.connectionString.c_str(), apid.c_str());
}

}  // namespace

void AddDbCommands(CLI::App& app) {
  auto args = std::make_shared<DbArgs>();
  CLI::App* db = app.add_subcommand("db", "The store database");
  db->require_subcommand(1);
  db->fallthrough();  // --connect may follow the sub-command

  CLI::App* init = db->add_subcommand(
      "init", "Create a new store database from the shipped schema (default: the SQLite file DAT/STORE.DB, "
              "or the empty database that --connect names) and name it in the settings store");
  init->add_option("--apid", args->apid, "Application ID whose connection settings are written")
      ->capture_default_str();
  init->fallthrough();
  // ConnectOptionValue is read when the callback runs, after the whole command line, including a
  // later --connect, has been parsed.
  init->callback([args] { InitStore(ConnectOptionValue(), args->apid); });
}

}  // namespace backroom
