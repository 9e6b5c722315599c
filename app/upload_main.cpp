// backroom-upload: sends the e-invoice files waiting in InvE_Dir/ADD to the head office, one FTP
// connection per file, one run-log line per file. Runs unattended; never asks anything.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/global_settings.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings_store.h"
#include "base/ui.h"
#include "ftp/ftp_send.h"

namespace backroom {
namespace {

// Held until the process ends. False only when another copy holds it; a lock file that cannot
// be opened at all does not stop the run.
bool TakeSingleInstanceLock() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string name = ExeName();
  const std::string path = runtime && *runtime
                               ? std::string(runtime) + "/" + name + ".lock"
                               : "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The listing's *.txt entries as Windows sees them: case ignored, no folders, no hidden files.
bool IsInvoiceFile(const std::string& folder, std::string_view name) {
  if (name.empty() || name.front() == '.' || name.size() <= 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".txt") return false;
  struct stat st {};
  return stat((folder + "/" + std::string(name)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct DirClose {
  void operator()(DIR* d) const { closedir(d); }
};

void bmQDSaveLocal_Main(const std::string& commandLine) {
  TrapVoid("bmQDSaveLocal_Main", Report::Silent, [&] {
    if (chdir(ProgramFolder().c_str()) != 0) RaiseErrno(errno, ProgramFolder());
    Ui().DoEvents();
    InitGlobal("IDPARAM.INI");
    if (!commandLine.empty()) {
      gMsg = "傳入參數:[" + commandLine + "]";
      WriteLog(gMsg);
    }
    std::string folder = GetSetting("VA3", "IP", "InvE_Dir");
    if (folder.empty()) {
      gMsg = "未設定電子發票備份路徑:(InvE_Dir)";
      WriteLog(gMsg);
      return;
    }
    folder += "/ADD";
    if (!DirExists(folder)) {
      gMsg = "找不到電子發票備份路徑:" + folder;
      WriteLog(gMsg);
      return;
    }
    SaveSetting("DIDiraRAZ", "FTP", "SendDir", "InvE");

    std::unique_ptr<DIR, DirClose> dir(opendir(folder.c_str()));
    if (!dir) {
      gMsg = "無法讀取電子發票備份路徑:" + folder;
      WriteLog(gMsg);
      return;
    }
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (!IsInvoiceFile(folder, name)) continue;
      std::string message;
      const bool sent = QDFTPSend(folder + "/" + name, name, &message);
      gMsg = (sent ? "上傳OK." : "上傳失敗.") + name;
      WriteLog(gMsg);
      Ui().DoEvents();
    }
  });
}

}  // namespace
}  // namespace backroom

int main(int argc, char** argv) {
  using namespace backroom;
  if (!TakeSingleInstanceLock()) return 0;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  bmQDSaveLocal_Main(commandLine);
  return 0;
}
