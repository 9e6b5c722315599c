#pragma once
// Fixed-width texts in the ANSI code page (receipt and invoice printers, fixed-width records): widths
// are counted in ANSI bytes, where a Chinese character takes two. A "byte string" is a std::string
// holding raw ANSI bytes (as ReadLine gives them); every other text is UTF-8.
#include <string>
#include <string_view>

namespace backroom {

// The ANSI code of one character: its byte, or lead × 256 + trail for a double-byte character. A
// character the code page cannot hold has the code of "?".
unsigned AnsiCode(std::string_view character);
// The character with an ANSI code (low 16 bits), "?" when the code page has none.
std::string AnsiChar(unsigned code);
// The text as UTF-16 little-endian code units, no byte-order mark (the text bytes of a Windows string).
std::string Utf16LeBytes(std::string_view text);

// MidB of the byte string (first is 1-based), decoded; full-width blanks become two blanks, then trimmed.
std::string AnsiFieldTrim(std::string_view bytes, long first, long count);
// The same bytes decoded; NUL becomes a blank and a full-width blank two; nothing trimmed.
std::string AnsiField(std::string_view bytes, long first, long count);
// The whole byte string decoded; NUL to blank, full-width blank to two blanks, trimmed.
std::string AnsiTextTrim(std::string_view bytes);

// The value's ANSI text cut to width bytes and padded on the left with "0" to width bytes.
std::string ZeroPadAnsi(const std::string& value, int width);
std::string ZeroPadAnsi(long long value, int width);

// The first width ANSI bytes of text for a print column, never splitting a Chinese character (a blank
// fills in); what does not fit goes to rest, which is left alone when everything fits.
std::string InvPrinter_getAnsiSubStr(const std::string& text, short width, std::string& rest);

// Strokes of the first character by its Big5 code, 0 when it is not a counted Chinese character.
int StrokeCount(std::string_view text);

}  // namespace backroom
