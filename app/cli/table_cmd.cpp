// backroom table: tables to and from table text files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "app/cli/commands.h"
#include "base/global_settings.h"
#include "db/connections.h"
#include "db/table_text.h"

namespace backroom {
namespace {

// Same value as kExitNotFound, but here it means the load ran and dropped some lines.
constexpr int kExitLinesFailed = 1;  // the load went through but left some lines out

struct TableArgs {
  std::string sql, file, table;
};

}  // namespace

void AddTableCommands(CLI::App& app) {
  auto args = std::make_shared<TableArgs>();
  CLI::App* table = app.add_subcommand("table", "Tables to and from table text files (CP950, CR LF)");
  table->require_subcommand(1);

  CLI::App* exp = table->add_subcommand(
      "export", "Write the rows of a query as a table text file (exit status 1 when there are no rows)");
  exp->add_option("SQL", args->sql, "The query")->required();
  exp->add_option("FILE", args->file, "The file to create or replace")->required();
  exp->callback([args] {
    OpenStoreConnection();
    // A Failure from the query escapes to main, which prints it and exits with kExitFailure.
    Recordset rs = gADOCnn->Execute(args->sql);
    // No rows: nothing is written and an existing file stays as it was.
    if (rs.AtEnd()) throw CLI::RuntimeError(kExitNotFound);
    // FILE is resolved against the caller's folder, because InitGlobal has moved the current
    // folder.
    if (!SaveRST2CSV(rs, UserPath(args->file))) throw CLI::RuntimeError(kExitFailure);
  });

  CLI::App* load = table->add_subcommand(
      "load", "Insert the lines of a table text file into a table; bad lines go to the run log and are "
              "counted (exit status 1 when any line failed)");
  load->add_option("FILE", args->file, "The table text file")->required();
  load->add_option("TABLE", args->table, "The table")->required();
  load->callback([args] {
    OpenStoreConnection();
    long lines = 0, errors = 0;
    // lines and errors are filled in by LoadText2DB. A false return means the load as a whole
    // failed, and the counts are not printed.
    if (!LoadText2DB(UserPath(args->file), args->table, *gADOCnn, lines, errors))
      throw CLI::RuntimeError(kExitFailure);
    std::printf("%ld lines, %ld errors\n", lines, errors);
    // The rows that did load stay in the table. The status only reports the lines that were left
    // out.
    if (errors > 0) {
      std::fprintf(stderr, "backroom: the lines left out are in the run log %s\n", gLogFile.c_str());
      throw CLI::RuntimeError(kExitLinesFailed);
    }
  });
}

}  // namespace backroom
