// backroom settings: the settings store from the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "app/cli/commands.h"
#include "base/error.h"
#include "base/settings_store.h"
#include "base/text_compare.h"

namespace backroom {
namespace {

// One object serves every sub-command. require_subcommand(1) means only one sub-command runs, so
// its fields never hold values for two commands at once.
struct SettingsArgs {
  std::string app, section, key, value, file;
  bool all = false;
};

// Passwords and connection strings with a password are never printed in a listing.
std::string Masked(const SettingEntry& e) {
  // ID_KIT keeps the database password under the section DBPWD, the FTP password is a key.
  for (const std::string& name : {UpperAscii(e.section), UpperAscii(e.key)})
    if (name.find("PASSWORD") != std::string::npos || name.find("PWD") != std::string::npos)
      return e.value.empty() ? e.value : "********";
  // The match is found in an uppercase copy and its position is then used on the original value,
  // so "password=" in any case is found.
  const std::string upper = UpperAscii(e.value);
  size_t at = upper.find("PASSWORD=");
  if (at == std::string::npos) return e.value;
  // 9 is the length of "PASSWORD=", so start is the first byte of the password. Example:
  // "A=1;Password=abc;B=2" becomes "A=1;Password=********;B=2". Only the first occurrence is
  // masked.
  size_t start = at + 9, end = e.value.find(';', start);
  return e.value.substr(0, start) + "********" + (end == std::string::npos ? "" : e.value.substr(end));
}

// Prints the message first, then throws the status (kExitFailure by default), which main turns
// into the exit code.
void Fail(const std::string& message, int status = kExitFailure) {
  std::fprintf(stderr, "backroom: %s\n", message.c_str());
  throw CLI::RuntimeError(status);
}

}  // namespace

void AddSettingsCommands(CLI::App& app) {
  auto args = std::make_shared<SettingsArgs>();
  CLI::App* settings = app.add_subcommand("settings", "Read and change the settings store");
  settings->require_subcommand(1);

  CLI::App* get = settings->add_subcommand("get", "Print one setting (exit status 1 when it is not set)");
  get->add_option("APP", args->app, "Application")->required();
  get->add_option("SECTION", args->section, "Section")->required();
  get->add_option("KEY", args->key, "Key")->required();
  get->callback([args] {
    auto value = FindSetting(args->app, args->section, args->key);
    // An unset setting exits with status 1 and prints nothing on stdout.
    if (!value) throw CLI::RuntimeError(kExitNotFound);
    value->push_back('\n');
    std::fwrite(value->data(), 1, value->size(), stdout);
  });

  CLI::App* set = settings->add_subcommand("set", "Store one setting, creating what is missing");
  set->add_option("APP", args->app, "Application")->required();
  set->add_option("SECTION", args->section, "Section")->required();
  set->add_option("KEY", args->key, "Key")->required();
  set->add_option("VALUE", args->value, "Value")->required();
  set->callback([args] { SaveSetting(args->app, args->section, args->key, args->value); });

  CLI::App* del = settings->add_subcommand("delete", "Delete an application, a section or one key");
  del->add_option("APP", args->app, "Application")->required();
  auto* section = del->add_option("SECTION", args->section, "Section (all of the application when omitted)");
  auto* key = del->add_option("KEY", args->key, "Key (the whole section when omitted)");
  // count() tells an omitted argument apart from one given as "". An omitted SECTION passes
  // nullopt and deletes the whole application. A KEY can only follow a SECTION, so a key without a
  // section never reaches DeleteSetting.
  del->callback([args, section, key] {
    std::optional<std::string> s, k;
    if (section->count()) s = args->section;
    if (key->count()) k = args->key;
    DeleteSetting(args->app, s, k);
  });

  CLI::App* list = settings->add_subcommand("list", "List every setting as APP|SECTION|KEY|VALUE");
  list->add_flag("--all", args->all, "Include the connection settings (ID_KIT)");
  list->callback([args] {
    // ID_KIT entries appear only with --all, and even then Masked hides their passwords.
    for (const SettingEntry& e : ListSettings(args->all))
      std::printf("%s|%s|%s|%s\n", e.app.c_str(), e.section.c_str(), e.key.c_str(), Masked(e).c_str());
  });

  CLI::App* backup = settings->add_subcommand("backup", "Write the settings to a backup file (no ID_KIT)");
  backup->add_option("FILE", args->file, "Backup file")->required();
  backup->callback([args] {
    ClearErr();
    // On a false return, Err() tells a recorded failure apart from an empty store, and each case
    // gets its own message.
    if (bmRegistry_GetCurrentKeyToFile(UserPath(args->file))) return;
    Fail(Err().number ? Err().description : "the settings store holds nothing to back up");
  });

  CLI::App* restore = settings->add_subcommand(
      "restore", "Replace VA3, ZO35 and DIDiraRAZ with the settings of a backup file");
  restore->add_option("FILE", args->file, "Backup file")->required();
  restore->callback([args] {
    // Failures have already been shown on stderr by the restore itself.
    if (!bmRegistry_LoadRegistry(UserPath(args->file))) throw CLI::RuntimeError(kExitFailure);
  });
}

}  // namespace backroom
