#pragma once
// The run log and the error log: their line and entry formats and the five writers.
#include <optional>
#include <string>
#include <string_view>

namespace backroom {

// The shared message text that operations fill before logging or showing it.
inline std::string gMsg;

// Appends "YYYY-MM-DD HH:MM:SS => " + text + CR LF to file (default gLogFile).
void WriteLog(const std::string& text, const std::optional<std::string>& file = std::nullopt);
// Appends an error entry for the current error (Err()) naming procName to gErrFile. Never fails visibly.
void WriteErrLog(std::string_view procName);
// The same entry, with a beep and a warning box showing the entry without its time line.
void ShowErrLog(std::string_view procName);
// As ShowErrLog; returns the box's answer (1) or 0 when it could not be shown.
int ShowErrLogEx(std::string_view procName);
// Appends text + CR LF to file, no time stamp.
void WriteTEXT(const std::string& text, const std::string& file);

// Lines 2 to 6 of an error entry for the current error (what the box shows), UTF-8.
std::string ErrorEntryBody(std::string_view procName);

// Appends raw bytes to a file, creating it when missing; opened and closed within the call.
// Raises a Failure when the file cannot be opened or written.
void AppendBytes(const std::string& path, std::string_view bytes);

}  // namespace backroom
