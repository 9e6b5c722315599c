#include "tests/support/message_db.h"

#include <filesystem>

#include "base/global_settings.h"
#include "db/messages.h"
#include "tests/support/temp_env.h"

namespace backroom::test {

bool OpenBuiltMessages(const std::string& folder) {
  // IDMSG is named relative to the program folder.
  const std::string msgDb = std::filesystem::relative(BACKROOM_EXE_DIR "/IDMSG.DB", ProgramFolder()).string();
  gINIFile = folder + "/IDPARAM.INI";
  WriteAll(gINIFile, "[PARAM]\r\nIDMSG=" + msgDb + "\r\n");
  return InitMsgDB();
}

}  // namespace backroom::test
