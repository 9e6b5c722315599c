#pragma once
// Name comparison without regard to case, as settings, INI and field names are matched.
// ASCII letters fold; other characters (Chinese names) compare exactly.
#include <string>
#include <string_view>

namespace backroom {

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view text);
std::string TrimBlanks(std::string_view text);  // blanks and tabs at both ends

}  // namespace backroom
