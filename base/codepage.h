#pragma once
// The ANSI code page boundary. Inside the program every text is UTF-8; files, devices and the wire
// carry the ANSI code page (CP950 unless the process is told otherwise). These are the only
// converters: nothing else in the program calls iconv.
#include <string>
#include <string_view>

namespace backroom {

// The process setting "ANSI code page" (an iconv name such as "CP950").
void SetAnsiCodePage(const std::string& name);
const std::string& AnsiCodePage();

// UTF-8 to ANSI bytes; a character the code page cannot hold becomes "?", as Windows does.
std::string ToAnsi(std::string_view utf8);
// ANSI bytes to UTF-8; a byte sequence that is not valid in the code page becomes "?".
std::string FromAnsi(std::string_view ansi);
// True when every character of the UTF-8 text has an ANSI form (and the text is valid UTF-8).
bool FitsAnsi(std::string_view utf8);
// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace backroom
