/*
 * Runs the built backroom program as a child process and bundles its exit status and captured
 * output. Each fixture method ends in RunCli, and BackroomOn differs only by putting the
 * connection option in front of the caller's arguments. The fixture's environment overrides last
 * as long as the fixture, so every run a test makes sees the same settings file and runtime
 * folder.
 */
#include "tests/support/cli.h"

#include <filesystem>
#include <utility>

namespace backroom::test {

CliOutcome RunCli(const std::string& program, std::vector<std::string> args,
                  const std::optional<std::string>& input) {
  CliOutcome r;
  r.status = RunProgram(program, args, &r.out, &r.err, input);
  return r;
}

// Members are built in declaration order, so dir exists before settingsFile is derived from it and
// both environment overrides are set from those paths.
BackroomCliTest::BackroomCliTest(const std::string& settingsName)
    : program(BACKROOM_EXE_DIR "/backroom"),
      settingsFile(dir / settingsName),
      settingsEnv_("BACKROOM_SETTINGS", settingsFile),
      runtimeEnv_("XDG_RUNTIME_DIR", dir.path()) {}

void BackroomCliTest::SetUp() {
  ASSERT_TRUE(std::filesystem::exists(program)) << program << " is missing: build the backroom target";
}

CliOutcome BackroomCliTest::Backroom(std::vector<std::string> args, const std::optional<std::string>& input) {
  return RunCli(program, std::move(args), input);
}

CliOutcome BackroomCliTest::Backroom(const TestDatabase& db, std::vector<std::string> args,
                                     const std::optional<std::string>& input) {
  return BackroomOn(db.ConnectionString(), std::move(args), input);
}

CliOutcome BackroomCliTest::BackroomOn(const std::string& connectionString, std::vector<std::string> args,
                                       const std::optional<std::string>& input) {
  // Inserting at the front keeps --connect ahead of whatever subcommand and options the caller
  // passed.
  args.insert(args.begin(), {"--connect", connectionString});
  return RunCli(program, std::move(args), input);
}

}  // namespace backroom::test
