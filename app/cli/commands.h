#pragma once
// The command groups of the `backroom` program. Each group adds its sub-commands to the program's
// parser; a command reports a store failure by letting the Failure escape (the program prints it
// and exits with kExitFailure) and any other outcome by throwing CLI::RuntimeError(status).
#include <string>

namespace CLI {
class App;
}

namespace backroom {

inline constexpr int kExitNotFound = 1;  // what was asked for does not exist
inline constexpr int kExitFailure = 2;   // the job could not be done

void AddSettingsCommands(CLI::App& app);
// backroom db init: a new store database and the settings that name it.
void AddDbCommands(CLI::App& app);
void AddParamCommands(CLI::App& app);
// backroom user passwd: a user's password, read from standard input.
void AddUserCommands(CLI::App& app);
// backroom table export|load: table text files.
void AddTableCommands(CLI::App& app);
// backroom number next: document numbers.
void AddNumberCommands(CLI::App& app);

// The global option --connect CONNSTR: the store database to use instead of the one the settings name.
void AddConnectOption(CLI::App& app);
// Opens the shared connection gADOCnn for a command: the --connect string when given, else as the
// store programs open it (the settings of the application). Raises a Failure when it cannot.
void OpenStoreConnection();
// The --connect string ("" when not given), a relative SQLite file in it taken from the caller's folder.
std::string ConnectOptionValue();

// A path typed on the command line, taken relative to the folder the program was started in
// (InitGlobal makes the program folder the current folder).
std::string UserPath(const std::string& path);

}  // namespace backroom
