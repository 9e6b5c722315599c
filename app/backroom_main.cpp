// backroom: the command line for store administrators.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/cli/commands.h"
#include "base/global_settings.h"

namespace backroom {
namespace {

// Function-local static, so the string is built on first use and never goes out of scope. It stays
// empty when getcwd fails, and UserPath then returns every path unchanged.
std::string& StartFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string UserPath(const std::string& path) {
  // Example: started in /home/a, "x.csv" becomes "/home/a/x.csv", while "/tmp/x.csv" and "" pass
  // unchanged.
  if (path.empty() || path.front() == '/' || StartFolder().empty()) return path;
  return StartFolder() + "/" + path;
}

}  // namespace backroom

int main(int argc, char** argv) {
  using namespace backroom;
  // Must run before InitGlobal changes the current folder. getcwd with a null buffer allocates the
  // string, hence the free.
  if (char* cwd = ::getcwd(nullptr, 0)) {
    StartFolder() = cwd;
    std::free(cwd);
  }

  // InitGlobal moves to the program folder; a relative settings path means the caller's folder.
  if (const char* settings = std::getenv("BACKROOM_SETTINGS"); settings && *settings)
    ::setenv("BACKROOM_SETTINGS", UserPath(settings).c_str(), 1);
  InitGlobal();

  CLI::App app{"Backroom: the back office of the store"};
  app.require_subcommand(1);
  AddConnectOption(app);
  AddSettingsCommands(app);
  AddDbCommands(app);
  AddParamCommands(app);
  AddUserCommands(app);
  AddTableCommands(app);
  AddNumberCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI::RuntimeError thrown by a command callback is a ParseError, so the status it carries
    // also reaches app.exit and becomes the exit code.
    return app.exit(e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "backroom: %s\n", e.what());
    return kExitFailure;
  }
  return 0;
}
