#pragma once
// The message database that the build makes (EXE/IDMSG.DB), for tests of operations that look texts up.
#include <string>

namespace backroom::test {

// Writes folder/IDPARAM.INI naming the built message database, makes it gINIFile and opens the
// messages with InitMsgDB; false when that fails.
bool OpenBuiltMessages(const std::string& folder);

}  // namespace backroom::test
