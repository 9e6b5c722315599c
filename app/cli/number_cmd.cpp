// backroom number: document numbers from the counters of the store database.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "app/cli/commands.h"
#include "base/error.h"
#include "db/numbering.h"

namespace backroom {
namespace {

struct NumberArgs {
  std::string code, by;
  // PositiveNumber rejects values below 1, so the loop always draws at least once.
  long count = 1;
};

}  // namespace

void AddNumberCommands(CLI::App& app) {
  auto args = std::make_shared<NumberArgs>();
  CLI::App* number = app.add_subcommand("number", "Document numbers of the store database");
  number->require_subcommand(1);

  CLI::App* next = number->add_subcommand("next", "Draw the next number of a counter; prints its text form, a tab "
                                                  "and the number");
  next->add_option("CODE", args->code, "Number code")->required();
  next->add_option("BY", args->by, "The by-value: the counter restarts for each, and prefixes the text form")
      ->required();
  // Benchmarks draw many numbers in one process, so that process start does not hide the draw.
  next->add_option("--count", args->count, "Draw this many, print the last")->check(CLI::PositiveNumber)->group("");
  next->callback([args] {
    OpenStoreConnection();
    long drawn = 0;
    std::string text;
    for (long i = 0; i < args->count; ++i) {
      // Cleared before each draw so that after a false return Err() tells a recorded failure apart
      // from a draw that simply produced nothing.
      ClearErr();
      // Each pass advances the counter; drawn and text keep only the last. With --count 3, three
      // numbers are used up and only the third is printed.
      if (!basADODB_getXXNo(args->code, args->by, drawn, text)) {
        if (Err().number) Raise(Err().number, Err().description);
        Raise(kErrInvalidCall, "no number was drawn for NoCode:" + args->code + "/NoBy:" + args->by);
      }
    }
    // Example: text "A00012" and number 12 print as "A00012\t12" followed by a newline.
    const std::string line = text + "\t" + std::to_string(drawn) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  });
}

}  // namespace backroom
