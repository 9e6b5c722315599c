/*
 * Fills the process-wide settings record at start and supplies the process facts it needs.
 * InitGlobal moves to the executable's folder, derives the settings, log and error file paths,
 * trims oversized logs, then reads the [PARAM] values of the settings file and puts defaults where
 * a value is empty. All of it runs inside one shown trap, so a failure stops the filling early and
 * leaves later values as they were.
 */
#include "base/global_settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/error.h"
#include "base/ini.h"
#include "base/number_text.h"
#include "base/paths.h"
#include "base/chars.h"

namespace backroom {
namespace {

constexpr size_t kNameBuffer = 255;

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no NUL, so the returned length cuts the buffer; one byte stays spare, and a
  // failure gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

// The text up to the first NUL, within the Windows buffer size.
std::string FromNameBuffer(std::string name) {
  // A NUL inside the name ends it, and the rest is cut to 254 bytes.
  name = name.substr(0, name.find('\0'));
  return name.substr(0, kNameBuffer - 1);
}

void DeleteWhenLarger(const std::string& file, double maxKB) {
  struct stat st{};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  // maxKB counts units of 1024 bytes, so 1000 allows 1,024,000 bytes; a missing file or a folder
  // is left alone and an unlink failure is ignored.
  if (static_cast<double>(st.st_size) > maxKB * 1024) ::unlink(file.c_str());
}

}  // namespace

std::string ProgramFolder() { return GetPath(ExecutablePath()); }

std::string ExeName() { return GetFileNameNoExt(GetFileName(ExecutablePath())); }

std::string GetWinUserName() {
  struct passwd pw{};
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return FromNameBuffer(found->pw_name);
  if (const char* user = std::getenv("USER")) return FromNameBuffer(user);
  return "";
}

std::string GetWinComputerName() {
  char buf[kNameBuffer + 1] = {};
  if (::gethostname(buf, kNameBuffer) != 0) return "";
  return FromNameBuffer(buf);
}

void LimitLogFile(double maxKB) { DeleteWhenLarger(gLogFile, maxKB); }
// A text such as "500KB" reads as 500 through Val; a text with no leading number gives 0, so any
// non-empty file is deleted.
void LimitLogFile(std::string_view maxKB) { LimitLogFile(Val(maxKB)); }
void LimitErrFile(double maxKB) { DeleteWhenLarger(gErrFile, maxKB); }
void LimitErrFile(std::string_view maxKB) { LimitErrFile(Val(maxKB)); }

void ResetGlobals() {
  for (std::string* value : {&gINIFile, &gLogFile, &gErrFile, &gCustName, &gCorpName, &gCalendar,
                             &gDateSep, &gLogoFile, &gPrintCheckLogo, &gUserID, &gLoginWS, &gAmtFmt,
                             &gCaptionFile, &gDBDateQuote})
    value->clear();
}

void InitGlobal(const std::optional<std::string>& iniName, const std::optional<std::string>& folder) {
  TrapVoid("InitGlobal", Report::Shown, [&] {
    const std::string programFolder = ProgramFolder();
    if (::chdir(programFolder.c_str()) != 0) RaiseErrno(errno, programFolder);

    const std::string name = iniName.value_or("IDPARAM.INI");
    const std::string exe = ExeName();
    if (folder) {
      gINIFile = *folder + "/" + name;
      gLogFile = *folder + "/" + exe + ".LOG";
      gErrFile = *folder + "/" + exe + ".ERR";
    } else {
      // Without a folder, the settings file sits in ../DAT and both logs in ../LOG, beside the
      // program folder.
      gINIFile = programFolder + "/../DAT/" + name;
      gLogFile = programFolder + "/../LOG/" + exe + ".LOG";
      gErrFile = programFolder + "/../LOG/" + exe + ".ERR";
    }

    LimitLogFile(1000);
    LimitErrFile(1000);

    auto param = [](const char* key) { return ReadINI(gINIFile, "PARAM", key); };
    gCustName = param("CustName");
    gCorpName = param("CorpName");
    gCalendar = param("Calendar");
    if (gCalendar.empty()) gCalendar = "YYYY/MM/DD";
    gDateSep = param("DateSep");
    if (gDateSep.empty()) gDateSep = "/";
    gLogoFile = param("LogoFile");
    gPrintCheckLogo = param("PrintCheckLogo");
    // This name is resolved under the program's ../DAT folder even when a settings folder was
    // given.
    if (!gPrintCheckLogo.empty()) gPrintCheckLogo = programFolder + "/../DAT/" + gPrintCheckLogo;
    gUserID = param("DefUserID");
    if (gUserID.empty()) gUserID = LeftChars(GetWinUserName(), 20);

    gLoginWS = GetWinComputerName();

    gAmtFmt = param("AmtFmt");
    if (gAmtFmt.empty()) gAmtFmt = "#,##0";
    gCaptionFile = param("CaptionFile");

    gDBDateQuote = "'";
  });
}

}  // namespace backroom
