/*
 * Sets serial lines to a baud rate with no parity, 8 data bits and 1 stop bit, and maps Windows
 * port names to device files. PortDevice resolves a name through the settings entry
 * Backroom/Ports/<name> first, then by COMn and LPTn numbering. SetLine opens the device, applies
 * termios and closes it. ResetComRTS and ResetComPort turn any failure into false, and PortCanOpen
 * only tries an open.
 */
#include "base/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/error.h"
#include "base/log.h"
#include "base/settings_store.h"
#include "base/text_compare.h"
#include "base/ui.h"

namespace backroom {
namespace {

// Pairs a baud text as MODE writes it with its termios speed; several texts share one speed, such
// as "96" and "9600".
struct Rate {
  const char* text;
  speed_t speed;
};

// The rates the MODE command takes, its two-digit short forms included.
constexpr Rate kRates[] = {
    {"11", B110},       {"15", B150},       {"30", B300},       {"60", B600},       {"12", B1200},
    {"24", B2400},      {"48", B4800},      {"96", B9600},      {"19", B19200},     {"110", B110},
    {"150", B150},      {"300", B300},      {"600", B600},      {"1200", B1200},    {"2400", B2400},
    {"4800", B4800},    {"9600", B9600},    {"19200", B19200},  {"38400", B38400},  {"57600", B57600},
    {"115200", B115200}, {"230400", B230400}, {"460800", B460800}, {"921600", B921600},
};

// Exact text match against kRates, so "14400" raises kErrInvalidCall; SetLine trims the text
// before calling.
speed_t SpeedOf(const std::string& baud) {
  for (const Rate& r : kRates)
    if (baud == r.text) return r.speed;
  Raise(kErrInvalidCall, "baud rate " + baud + " is not supported");
}

// What IsNumeric accepts of a baud text: a whole number text, blanks around it allowed.
bool IsNumericText(const std::string& text) {
  const std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  char* end = nullptr;
  // strtod must consume the whole trimmed text, so "9600x" fails; a text that passes can still be
  // refused by SpeedOf.
  std::strtod(t.c_str(), &end);
  return *end == '\0';
}

// Baud, no parity, 8 data bits, 1 stop bit: what "MODE port baud,n,8,1" sets.
void SetLine(const std::string& port, const std::string& baud) {
  const speed_t speed = SpeedOf(TrimBlanks(baud));
  const std::string device = PortDevice(port);
  if (device.empty()) Raise(kErrFileNotFound, port + " is no port");
  // Non-blocking, so that a port without carrier does not hold the open.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RaiseErrno(errno, device);
  termios tio{};
  bool ok = ::tcgetattr(fd, &tio) == 0 && ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0;
  // Clears parity, two stop bits and the size bits before setting CS8; CLOCAL ignores modem
  // control lines and CREAD enables the receiver.
  tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  ok = ok && ::tcsetattr(fd, TCSANOW, &tio) == 0;
  // errno is saved before close can overwrite it, and the descriptor is closed before raising so
  // it is released either way.
  const int err = errno;
  ::close(fd);
  if (!ok) RaiseErrno(err, device);
}

// One to four digits with a value of at least 1, so "COM0" maps to no device.
bool IsPortNumber(const std::string& digits) {
  return !digits.empty() && digits.size() < 5 && digits.find_first_not_of("0123456789") == std::string::npos &&
         std::atoi(digits.c_str()) >= 1;
}

}  // namespace

std::string PortDevice(const std::string& portName) {
  if (portName.starts_with("/")) return portName;
  const std::string name = UpperAscii(portName);
  std::string mapped = GetSetting("Backroom", "Ports", name);
  if (!mapped.empty()) return mapped;
  // Both prefixes are three letters, hence substr(3); "COM3" gives /dev/ttyS2, "LPT1" gives
  // /dev/lp0, and "com3" maps the same after uppercasing.
  for (auto [prefix, folder] : {std::pair{"COM", "/dev/ttyS"}, std::pair{"LPT", "/dev/lp"}}) {
    if (!name.starts_with(prefix)) continue;
    const std::string digits = name.substr(3);
    if (IsPortNumber(digits)) return folder + std::to_string(std::atoi(digits.c_str()) - 1);
  }
  return "";
}

bool ResetComRTS(const std::string& port) {
  // Exact, case-sensitive comparison: "com1" gets the warning box.
  if (port != "COM1" && port != "COM2" && port != "COM3" && port != "COM4") {
    gMsg = "(ResetComRTS)只能重設COM1-COM4通訊埠";
    Ui().MsgBox(gMsg, vbExclamation, AppTitle());
    return false;
  }
  try {
    SetLine(port, "9600");
    return true;
  } catch (...) {
    gMsg = "(ResetComRTS)重設COM通訊埠失敗";
    WriteLog(gMsg);
    return false;
  }
}

bool ResetComPort(const std::string& port, const std::optional<std::string>& baud) {
  if (!port.starts_with("COM")) {
    Ui().MsgBox("(ResetComPort)只能重設COM通訊埠", vbExclamation, AppTitle());
    return false;
  }
  try {
    // A numeric baud missing from kRates, such as "14400", makes SpeedOf raise, which the catch
    // turns into false.
    SetLine(port, baud && IsNumericText(*baud) ? *baud : "9600");
    return true;
  } catch (...) {
    WriteLog("(ResetComPort)重設通訊埠失敗:" + port);
    return false;
  }
}

bool PortCanOpen(const std::string& portName) {
  const std::string name = UpperAscii(portName);
  if (!name.starts_with("LPT") && !name.starts_with("COM")) return true;
  try {
    const std::string device = PortDevice(name);
    // Opened non-blocking as in SetLine and closed at once; an empty device counts as a failed
    // open.
    int fd = device.empty() ? -1 : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  } catch (const Failure&) {
    return false;  // a settings store we cannot read names no device
  }
}

}  // namespace backroom
