#pragma once
// Settings files in the Windows profile format: [section] lines and key=value lines, names matched
// without regard to case, the file in the ANSI code page.
#include <string>

namespace backroom {

// The value of key in [section] of file, cut to 255 characters; "" when anything is missing. Never raises.
std::string ReadINI(const std::string& file, const std::string& section, const std::string& key);
// Writes key=value into [section], creating what is missing and keeping every other line. Raises on failure.
void WriteINI(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value);

}  // namespace backroom
