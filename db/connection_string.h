#pragma once
// Connection strings: "Key=Value;Key=Value" items, keys matched without regard to case, values
// possibly enclosed in braces ({PostgreSQL Unicode}) or double quotes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backroom {

struct ConnectionStringItem {
  std::string key, value;
};

std::vector<ConnectionStringItem> ParseConnectionString(const std::string& text);
std::optional<std::string> ConnectionStringValue(const std::vector<ConnectionStringItem>& items,
                                                 std::string_view key);
// The string with the value of every Password/PWD item replaced by "****": the form that may be
// shown or logged.
std::string MaskPassword(const std::string& connectionString);

// A connection string without its Password/PWD items, and the first non-empty password value as
// written there (braces or quotes kept, so that appending it as an item gives the same password).
struct PasswordSplit {
  std::string connectionString;
  std::string password;
};
PasswordSplit SplitPassword(const std::string& connectionString);

}  // namespace backroom
