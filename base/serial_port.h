#pragma once
// Serial and parallel ports by their Windows names. COMn is /dev/ttyS(n-1) and LPTn /dev/lp(n-1)
// unless the settings store maps the name to another device (Backroom/Ports/<name>, e.g. a USB
// adapter /dev/ttyUSB0); a name that starts with "/" is a device path already.
#include <optional>
#include <string>

namespace backroom {

// The device of a port name, "" when the name maps to none.
std::string PortDevice(const std::string& portName);

// Sets COM1 to COM4 to 9600 baud, no parity, 8 data bits, 1 stop bit. Another name: warning box, false.
bool ResetComRTS(const std::string& port);
// Sets a COM port to baud (9600 when missing or not numeric), no parity, 8 data bits, 1 stop bit.
bool ResetComPort(const std::string& port, const std::optional<std::string>& baud = std::nullopt);
// Whether a COM or LPT port can be opened for raw bytes; any other name is taken to be openable.
bool PortCanOpen(const std::string& portName);

}  // namespace backroom
