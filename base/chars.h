#pragma once
// Texts measured and cut by character, not by byte, as the Windows string functions count them:
// "a 6-character text" holds six characters whether they are digits or Chinese.
#include <string>
#include <string_view>
#include <vector>

namespace backroom {

// The characters of a UTF-8 text, each as its bytes. A byte that cannot belong to the
// character before it (a stray continuation byte) is a character of its own.
std::vector<std::string_view> SplitChars(std::string_view utf8);
size_t CharCount(std::string_view utf8);
// The first n characters of a UTF-8 text.
std::string LeftChars(std::string_view utf8, size_t n);
// Space characters only (not tabs) removed, as the quoting and date rules trim.
std::string_view TrimSpaces(std::string_view text, bool leading = true, bool trailing = true);

}  // namespace backroom
