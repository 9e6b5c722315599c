#pragma once
// Upload of one file to the head office's FTP server with the store's FTP settings.
#include <string>

namespace backroom {

// Logs in, changes to DIDIRARAZ/FTP/SendDir and stores localFile there as remoteName, binary.
// On failure the reason goes to the run log and into *message; an unexpected error is reported
// as an error entry under "QDFTPSend" and leaves *message alone. The password never leaves the
// connection.
bool QDFTPSend(const std::string& localFile, const std::string& remoteName,
               std::string* message = nullptr);

}  // namespace backroom
