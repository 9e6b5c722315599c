// backroom param: the system parameters of the store database from the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "app/cli/commands.h"
#include "base/error.h"
#include "db/params.h"

namespace backroom {
namespace {

struct ParamArgs {
  std::string id, value;
};

}  // namespace

void AddParamCommands(CLI::App& app) {
  auto args = std::make_shared<ParamArgs>();
  CLI::App* param = app.add_subcommand("param", "Read and change the system parameters of the store database");
  param->require_subcommand(1);

  CLI::App* get = param->add_subcommand("get", "Print one parameter (exit status 1 when it is not set)");
  get->add_option("ID", args->id, "Parameter ID")->required();
  get->callback([args] {
    OpenStoreConnection();
    std::string value;
    ClearErr();
    if (!getParamValue(args->id, value)) {
      // getParamValue only logs its errors: a failed query must not read as "not set".
      if (Err().number) Raise(Err().number, Err().description);
      throw CLI::RuntimeError(kExitNotFound);
    }
    value.push_back('\n');
    std::fwrite(value.data(), 1, value.size(), stdout);
  });

  CLI::App* set = param->add_subcommand("set", "Store one parameter, adding it when it is missing");
  set->add_option("ID", args->id, "Parameter ID")->required();
  set->add_option("VALUE", args->value, "Value")->required();
  set->callback([args] {
    OpenStoreConnection();
    // A failure has already been shown on stderr by SetParamValue itself.
    if (!SetParamValue(args->id, args->value)) throw CLI::RuntimeError(kExitFailure);
  });
}

}  // namespace backroom
