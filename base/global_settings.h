#pragma once
// The global settings record, filled by InitGlobal at start, and the facts of the process it needs.
#include <optional>
#include <string>
#include <string_view>

namespace backroom {

inline std::string gINIFile;
inline std::string gLogFile;
inline std::string gErrFile;
inline std::string gCustName;
inline std::string gCorpName;
inline std::string gCalendar;
inline std::string gDateSep;
inline std::string gLogoFile;
inline std::string gPrintCheckLogo;
inline std::string gUserID;
inline std::string gLoginWS;
inline std::string gAmtFmt;
inline std::string gCaptionFile;
inline std::string gDBDateQuote;

void InitGlobal(const std::optional<std::string>& iniName = std::nullopt,
                const std::optional<std::string>& folder = std::nullopt);
// Empties every value of the record (tests).
void ResetGlobals();

// The folder of the running executable (no trailing separator) and its name without extension.
std::string ProgramFolder();
std::string ExeName();

std::string GetWinUserName();
std::string GetWinComputerName();

// Deletes gLogFile (gErrFile) when larger than maxKB × 1024 bytes; maxKB may be a text that
// begins with a number. Failures are ignored.
void LimitLogFile(double maxKB = 100);
void LimitLogFile(std::string_view maxKB);
void LimitErrFile(double maxKB = 100);
void LimitErrFile(std::string_view maxKB);

}  // namespace backroom
