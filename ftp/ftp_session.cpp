#include "ftp/ftp_session.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "base/codepage.h"
#include "base/error.h"
#include "base/number_text.h"
#include "base/settings_store.h"

namespace backroom {

namespace {

// Windows' WinINet defaults, so that an unattended run can never hang.
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;
constexpr long kResponseTimeoutSeconds = 60;
// libcurl 7.88 sometimes reads a PASV/EPSV reply and then waits for nothing until its next
// one-second tick before it opens the data connection; a short wait keeps that from costing
// a second per file.
constexpr int kLongestWaitMs = 5;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Raise(kErrOutOfMemory, "Out of memory");
  });
}

// A CR, LF or NUL would end the command line early and let the rest be read as a new command.
bool SafeOnCommandLine(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlPtr = std::unique_ptr<CURLU, CurlUrlFree>;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FtpServer ReadFtpServer() {
  FtpServer server;
  server.passive = GetSetting("VA3", "DIDiraRAZ", "chkPassiveMode") == "Y";
  server.host = ReadFtpSetting("FtpHostIP");
  server.user = ReadFtpSetting("FtpUserName");
  server.password = ReadFtpSetting("FtpPassword");
  return server;
}

std::string ReadFtpSetting(const std::string& key) { return GetSetting("DIDIRARAZ", "FTP", key); }

int ReadFtpPort() { return FtpPortFromSetting(ReadFtpSetting("FtpPort")); }

int FtpPortFromSetting(const std::string& text) {
  // Assigning to a 16-bit integer rounds half to even, as the default rounding mode does.
  const double n = std::nearbyint(Val(text));
  if (n > 32767 || n < -32768) Raise(kErrOverflow, "Overflow");
  if (n < 0) Raise(kErrInvalidCall, "Invalid procedure call or argument");
  return n == 0 ? 21 : static_cast<int>(n);
}

struct FtpSession::Impl {
  CURLM* multi = nullptr;  // holds the connection between the requests of the session
  CURL* curl = nullptr;
  std::string host;  // as it goes into the URL (CP950, IPv6 in brackets)
  int port = 21;
  bool connected = false;
  int controlPort = 0;  // local port of the logged-in connection

  // Every request after the log-in must travel on the connection of the log-in: a new
  // connection would start again in the log-in folder. Refused before anything is sent.
  static int OnRequest(void* self, char*, char*, int, int localPort) {
    auto* impl = static_cast<Impl*>(self);
    if (!impl->connected) {
      impl->controlPort = localPort;
      return CURL_PREREQFUNC_OK;
    }
    return localPort == impl->controlPort ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  ~Impl() {
    if (multi) curl_multi_cleanup(multi);  // sends QUIT when a connection is open
    if (curl) curl_easy_cleanup(curl);
  }

  // The URL of a name in the current remote folder; "" names the folder itself.
  UrlPtr Url(const std::string& ansiName) const {
    UrlPtr url(curl_url());
    if (!url) return nullptr;
    std::string path = "/";
    if (!ansiName.empty()) {
      char* escaped = curl_easy_escape(curl, ansiName.data(), static_cast<int>(ansiName.size()));
      if (!escaped) return nullptr;
      path += escaped;
      curl_free(escaped);
    }
    const std::string portText = std::to_string(port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
      return nullptr;
    return url;
  }

  bool Perform(CURLU* url) {
    if (!url) return false;
    curl_easy_setopt(curl, CURLOPT_CURLU, url);
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return false;
    int running = 1;
    while (curl_multi_perform(multi, &running) == CURLM_OK && running &&
           curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr) == CURLM_OK) {
    }
    CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
    int queued = 0;
    while (const CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) rc = msg->data.result;
    curl_multi_remove_handle(multi, curl);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
    return rc == CURLE_OK;
  }
};

FtpSession::FtpSession() : impl_(std::make_unique<Impl>()) {
  InitCurlOnce();
  impl_->multi = curl_multi_init();
  CURL* curl = impl_->multi ? curl_easy_init() : nullptr;
  if (!curl) return;
  impl_->curl = curl;
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct connection, whatever the environment says
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  // The session changes folder itself; curl must never CWD on its own.
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Impl::OnRequest);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, impl_.get());
}

FtpSession::~FtpSession() = default;

bool FtpSession::IsOpen() const { return impl_->curl != nullptr; }

bool FtpSession::Connect(const FtpServer& server, int port) {
  CURL* curl = impl_->curl;
  if (!curl || impl_->connected) return false;
  const std::string user = ToAnsi(server.user);
  const std::string password = ToAnsi(server.password);
  if (!SafeOnCommandLine(user) || !SafeOnCommandLine(password)) return false;
  impl_->host = ToAnsi(server.host);
  if (impl_->host.find(':') != std::string::npos && impl_->host.front() != '[')
    impl_->host = "[" + impl_->host + "]";
  impl_->port = port;
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(curl, CURLOPT_FTPPORT, server.passive ? static_cast<const char*>(nullptr) : "-");
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  impl_->connected = impl_->Perform(impl_->Url("").get());
  return impl_->connected;
}

bool FtpSession::ChangeDir(const std::string& dir) {
  CURL* curl = impl_->curl;
  if (!impl_->connected) return false;
  const std::string command = "CWD " + ToAnsi(dir);
  if (!SafeOnCommandLine(command)) return false;
  curl_slist* quote = curl_slist_append(nullptr, command.c_str());
  if (!quote) return false;
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
  const bool ok = impl_->Perform(impl_->Url("").get());
  curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(quote);
  return ok;
}

bool FtpSession::Put(const std::string& localFile, const std::string& remoteName) {
  CURL* curl = impl_->curl;
  if (!impl_->connected) return false;
  // Opened before the transfer starts: a file that fails inside the transfer would leave an
  // empty file on the server.
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(localFile.c_str(), "rb"));
  if (!file) return false;
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  UrlPtr url = impl_->Url(ToAnsi(remoteName));
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  const bool ok = impl_->Perform(url.get());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
  return ok;
}

}  // namespace backroom
