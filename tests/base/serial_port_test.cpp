/*
 * Tests how port names map to device paths, and tests the three port routines against a
 * pseudo-terminal: reset the line to 9600 8N1, reset it at a chosen baud, and check that a port
 * can be opened. Each test first stores a "Ports" setting that points a COM or LPT name at the pty
 * slave or at a missing path, so the routines reach a real terminal without hardware. The fixture
 * sends the log, error file and settings store into a temporary folder, and restores the globals
 * afterwards.
 */
#include "base/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/global_settings.h"
#include "base/log.h"
#include "base/settings_store.h"
#include "base/ui.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

// A pseudo-terminal pair: the slave stands in for a serial port.
class Pty {
 public:
  // Opens the master, grants and unlocks the slave, then takes the slave's path; any failure
  // throws, so no test runs without a usable slave.
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
    slave_ = ::ptsname(master_);
  }
  // The master stays open for the object's whole lifetime, so the slave path the routines open by
  // name stays usable.
  ~Pty() { ::close(master_); }
  const std::string& slave() const { return slave_; }
  // Reads the slave's settings through a fresh descriptor, which shows them as the routine under
  // test left them.
  termios Line() const {
    int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    return t;
  }
  // Something else than 9600 8N1, so that a reset shows.
  void SetOddLine() const {
    int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfsetspeed(&t, B1200);
    // Seven data bits with parity and two stop bits at 1200 baud, so every field ExpectLine checks
    // differs from 8N1 at 9600.
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    ::tcsetattr(fd, TCSANOW, &t);
    ::close(fd);
  }

 private:
  int master_ = -1;
  std::string slave_;
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogFile = dir / "X.LOG";
    gErrFile = dir / "X.ERR";
    gMsg.clear();
  }
  void TearDown() override { ResetGlobals(); gMsg.clear(); }
  std::string Log() const { return FromAnsi(test::ReadAll(gLogFile)); }
  // Checks both speeds, eight data bits, no parity and one stop bit.
  static void ExpectLine(const termios& t, speed_t speed) {
    EXPECT_EQ(::cfgetospeed(&t), speed);
    EXPECT_EQ(::cfgetispeed(&t), speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  }

  // Declared first, so it is destroyed last, after the settings variable, the UI and the pty that
  // use it.
  test::TempDir dir;
  // Points the settings store at a file inside the temporary folder, which SaveSetting and the
  // port lookups then use.
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  test::ScriptedUi ui;
  Pty pty;
};

TEST_F(SerialPortTest, PortNamesMapToDevices) {
  // A stored entry overrides the built-in mapping and is found by the lower-case name below.
  SaveSetting("Backroom", "Ports", "COM7", "/dev/ttyUSB0");
  struct Case {
    const char *name, *device;
  } cases[] = {
      {"COM1", "/dev/ttyS0"}, {"com2", "/dev/ttyS1"}, {"COM12", "/dev/ttyS11"}, {"LPT1", "/dev/lp0"},
      {"com7", "/dev/ttyUSB0"}, {"/dev/ttyACM0", "/dev/ttyACM0"}, {"COM0", ""}, {"COMX", ""},
      {"COM", ""}, {"PRN", ""}, {"COM-1", ""},
  };
  // Built in: COMn maps to ttyS(n-1), so COM12 gives /dev/ttyS11, and LPT1 gives /dev/lp0; a path
  // passes through; a zero, negative, missing or non-numeric number, or any other name, gives an
  // empty device.
  for (const auto& c : cases) EXPECT_EQ(PortDevice(c.name), c.device) << c.name;
}

TEST_F(SerialPortTest, ResetComRtsSetsTheLineOfCom1ToCom4Only) {
  SaveSetting("Backroom", "Ports", "COM1", pty.slave());
  pty.SetOddLine();
  // Unlike PortDevice, only the exact upper-case names COM1 to COM4 are taken; "com1" is refused
  // below.
  EXPECT_TRUE(ResetComRTS("COM1"));
  ExpectLine(pty.Line(), B9600);
  EXPECT_TRUE(ui.boxes.empty());

  for (const char* bad : {"COM5", "com1", "COM", "LPT1", ""}) {
    ui.boxes.clear();
    EXPECT_FALSE(ResetComRTS(bad)) << bad;
    ASSERT_EQ(ui.boxes.size(), 1u) << bad;
    EXPECT_EQ(ui.boxes[0].text, "(ResetComRTS)只能重設COM1-COM4通訊埠");
    EXPECT_EQ(ui.boxes[0].style, vbExclamation);
    EXPECT_EQ(gMsg, "(ResetComRTS)只能重設COM1-COM4通訊埠");
  }
  EXPECT_EQ(Log(), "") << "a refused name is not logged";
}

TEST_F(SerialPortTest, ResetComRtsLogsAPortThatCannotBeSet) {
  SaveSetting("Backroom", "Ports", "COM2", dir / "no-such-device");
  // The mapped path does not exist, so the open fails; the failure goes to gMsg and the log and
  // shows no box, the reverse of a refused name.
  EXPECT_FALSE(ResetComRTS("COM2"));
  EXPECT_EQ(gMsg, "(ResetComRTS)重設COM通訊埠失敗");
  EXPECT_NE(Log().find(" => (ResetComRTS)重設COM通訊埠失敗\r\n"), std::string::npos) << Log();
  EXPECT_TRUE(ui.boxes.empty());

  // A plain file is no terminal: the open works, the setting does not.
  test::WriteAll(dir / "plain", "");
  SaveSetting("Backroom", "Ports", "COM3", dir / "plain");
  EXPECT_FALSE(ResetComRTS("COM3"));
}

TEST_F(SerialPortTest, ResetComPortTakesTheBaudWhenNumeric) {
  SaveSetting("Backroom", "Ports", "COM10", pty.slave());
  struct Case {
    std::optional<std::string> baud;
    speed_t speed;
  } cases[] = {
      {"19200", B19200}, {std::nullopt, B9600}, {"fast", B9600}, {"", B9600},
      {" 4800 ", B4800}, {"115200", B115200}, {"96", B9600},
  };
  for (const auto& c : cases) {
    pty.SetOddLine();
    // A trimmed numeric text picks its rate (" 4800 " gives 4800); a missing, empty or non-numeric
    // text falls back to 9600, as does "96".
    EXPECT_TRUE(ResetComPort("COM10", c.baud)) << c.baud.value_or("(none)");
    ExpectLine(pty.Line(), c.speed);
  }
  EXPECT_EQ(Log(), "");

  // Any COM number is accepted here, unlike ResetComRTS; 12345 and 9600.5 fail and are logged
  // under the port name, as COM40 is when its device cannot be set.
  EXPECT_FALSE(ResetComPort("COM10", "12345")) << "numeric, but no rate of a port";
  EXPECT_FALSE(ResetComPort("COM10", "9600.5"));
  EXPECT_FALSE(ResetComPort("COM40"));
  const std::string log = Log();
  EXPECT_NE(log.find(" => (ResetComPort)重設通訊埠失敗:COM10\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" => (ResetComPort)重設通訊埠失敗:COM40\r\n"), std::string::npos) << log;
  EXPECT_TRUE(ui.boxes.empty());

  // Names are matched with case and must start with COM, so lower case, LPT and paths each get one
  // exclamation box.
  for (const char* bad : {"com10", "LPT1", "/dev/ttyS0"}) {
    ui.boxes.clear();
    EXPECT_FALSE(ResetComPort(bad, "9600")) << bad;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "(ResetComPort)只能重設COM通訊埠");
    EXPECT_EQ(ui.boxes[0].style, vbExclamation);
  }
}

TEST_F(SerialPortTest, PortCanOpenTriesComAndLptPortsOnly) {
  SaveSetting("Backroom", "Ports", "COM9", pty.slave());
  SaveSetting("Backroom", "Ports", "LPT3", dir / "no-such-printer");
  EXPECT_TRUE(PortCanOpen("COM9"));
  // Only COM and LPT names are opened; other names, the empty one included, return true without
  // any open.
  EXPECT_TRUE(PortCanOpen("com9")) << "the name is upper-cased";
  EXPECT_FALSE(PortCanOpen("LPT3"));
  EXPECT_FALSE(PortCanOpen("COMX"));
  EXPECT_TRUE(PortCanOpen("PRN")) << "not a COM or LPT port";
  EXPECT_TRUE(PortCanOpen(""));

  // Text the store cannot parse makes the mapping fail, so even the working COM9 reports false.
  test::WriteAll(dir / "settings", "not a settings file");
  EXPECT_FALSE(PortCanOpen("COM9")) << "an unreadable settings store maps no port";
}

}  // namespace
}  // namespace backroom
