/*
 * Splits an SQL script into statements line by line and runs each one as soon as its closing line
 * is read. Lines are joined back with their newlines, and a running count of "$$" marks keeps a
 * semicolon inside a function body from ending the statement. Comment and blank lines are dropped
 * only between statements.
 */
#include "db/sql_script.h"

#include <cerrno>
#include <fstream>

#include "base/error.h"

namespace backroom {
namespace {

bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

}  // namespace

void RunSqlScript(Connection& connection, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseErrno(errno, path);
  std::string statement, line;
  bool inBody = false;  // inside a $$ … $$ function body
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inBody && statement.empty() && (line.starts_with("--") || Blank(line))) continue;
    statement += line + "\n";
    // Each mark flips the flag, so a line holding two marks, such as "$$ SELECT 1; $$", leaves it
    // as it was.
    for (size_t at = line.find("$$"); at != std::string::npos; at = line.find("$$", at + 2)) inBody = !inBody;
    const std::string trimmed = TrimEnd(line);
    if (!inBody && !trimmed.empty() && trimmed.back() == ';') {
      connection.Execute(statement);
      statement.clear();
    }
  }
  if (in.bad()) RaiseErrno(errno, path);
  // A last statement without a closing ";" still runs.
  if (!Blank(statement)) connection.Execute(statement);
}

}  // namespace backroom
