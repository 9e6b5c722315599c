#pragma once
// Running the built backroom program from tests, and a fixture that gives each test a settings
// file and a runtime folder of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/db_fixture.h"
#include "tests/support/temp_env.h"

namespace backroom::test {

// What a run of a program left: its exit status (-1 when it did not exit normally) and its output.
struct CliOutcome {
  int status = -1;
  std::string out, err;
};

// Runs program with args (no shell). Standard input is `input` when given, else empty.
CliOutcome RunCli(const std::string& program, std::vector<std::string> args,
                  const std::optional<std::string>& input = std::nullopt);

// Base fixture for tests of the backroom command line. BACKROOM_SETTINGS points at dir/settingsName and
// XDG_RUNTIME_DIR at dir. A derived fixture may point `program` elsewhere after SetUp (e.g. at a copy in
// an installation folder of its own).
class BackroomCliTest : public ::testing::Test {
 protected:
  explicit BackroomCliTest(const std::string& settingsName = "settings");

  // Fails the test when the built program is missing.
  void SetUp() override;

  CliOutcome Backroom(std::vector<std::string> args, const std::optional<std::string>& input = std::nullopt);
  // The same with "--connect <connection string>" in front of args.
  CliOutcome Backroom(const TestDatabase& db, std::vector<std::string> args,
                      const std::optional<std::string>& input = std::nullopt);
  CliOutcome BackroomOn(const std::string& connectionString, std::vector<std::string> args,
                        const std::optional<std::string>& input = std::nullopt);

  TempDir dir;
  std::string program;
  const std::string settingsFile;

 private:
  ScopedEnv settingsEnv_;
  ScopedEnv runtimeEnv_;
};

}  // namespace backroom::test
