// Setting up an open serial port, on pseudo-terminals: the export and the device-control
// block under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "PorvexLibrary.h"
#include "portcfg/ComDcb.h"

namespace {

// Stands in for a serial line: the slave descriptor is the port under test and the master plays
// the device at the other end, so bytes written to the master arrive as input on the port.
class Pty {
 public:
  // A failed openpty only records a failure and leaves both descriptors at -1, so every later
  // settings call on them fails as well.
  Pty() { EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    ::close(master_);
    ::close(slave_);
  }
  int Master() const { return master_; }
  int Port() const { return slave_; }
  // Returns the port's current settings; a failed read is recorded, and an all-zero termios comes
  // back.
  termios Settings() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(slave_, &t), 0);
    return t;
  }
  // TCSANOW applies the settings at once, so the next Settings call sees them. A failed ASSERT
  // here returns from Apply only, not from the calling test.
  void Apply(const termios& T) const { ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &T), 0); }

  // A port as a terminal leaves it: 4800 baud, two stop bits, both handshakes, line
  // editing and echo, and distinctive values the set-up must keep. (A pseudo-terminal
  // always runs 8 data bits without parity.)
  void MakeCooked() const {
    // Starts from the current settings, so only the flags below are added and everything else
    // stays as the pseudo-terminal had it.
    termios t = Settings();
    ::cfsetispeed(&t, B4800);
    ::cfsetospeed(&t, B4800);
    t.c_cflag |= CSTOPB | CRTSCTS | CLOCAL | CREAD;
    t.c_iflag |= IXON | IXOFF | IXANY | INPCK | ICRNL | BRKINT;
    t.c_oflag |= OPOST;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    // Values a set-up would be unlikely to write itself, so that seeing them afterwards shows they
    // were kept.
    t.c_cc[VSTART] = 0x05;
    t.c_cc[VSTOP] = 0x06;
    t.c_cc[VMIN] = 3;
    t.c_cc[VTIME] = 7;
    Apply(t);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Waits at most two seconds for input. It gives false on a timeout or a poll error, so missing
// bytes fail the test instead of hanging it.
bool WaitReadable(int Fd) {
  pollfd p{Fd, POLLIN, 0};
  return ::poll(&p, 1, 2000) == 1;
}

TEST(ConfigurePortXX, SetsNineSixHundredEightNoneOneRawWithoutFlowControl) {
  PorvexLibrary lib;
  ASSERT_TRUE(lib.Ready());
  Pty pty;
  // Makes the port cooked first, so every flag the set-up has to clear is set beforehand.
  pty.MakeCooked();
  const termios before = pty.Settings();
  // Input waiting on the port must survive: the set-up purges nothing. The echo shows
  // when the bytes have reached the port.
  ASSERT_EQ(::write(pty.Master(), "abc", 3), 3);
  // With ECHO on, the line discipline sends each byte back to the master once the port has taken
  // it. The echo may come over several reads, so the loop counts bytes until all three are in.
  for (int echoed = 0; echoed < 3;) {
    ASSERT_TRUE(WaitReadable(pty.Master()));
    char echo[8];
    const ssize_t n = ::read(pty.Master(), echo, sizeof echo);
    ASSERT_GT(n, 0);
    echoed += static_cast<int>(n);
  }

  // The descriptor itself is the handle the export takes.
  ASSERT_EQ(lib.ConfigurePort(pty.Port()), PortConfigured);

  const termios t = pty.Settings();
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(::cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // CMSPAR is the stick-parity bit. It is checked with the others because a stale parity bit would
  // change the frame even with PARENB clear.
  EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), 0u);
  EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
  // Nothing else changed.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | HUPCL), before.c_cflag & (CLOCAL | CREAD | HUPCL));
  EXPECT_EQ(t.c_iflag & IXANY, before.c_iflag & IXANY);
  EXPECT_EQ(t.c_cc[VSTART], 0x05);
  EXPECT_EQ(t.c_cc[VSTOP], 0x06);
  EXPECT_EQ(t.c_cc[VMIN], 3);
  EXPECT_EQ(t.c_cc[VTIME], 7);

  // The three bytes carry no line end, so they can only be read because ICANON is now off; with
  // the kept VMIN of 3, the read returns once all three are there.
  ASSERT_TRUE(WaitReadable(pty.Port()));
  char in[8];
  ASSERT_EQ(::read(pty.Port(), in, sizeof in), 3);
  EXPECT_EQ(std::string(in, 3), "abc");

  // Already set up: set up again, same answer.
  EXPECT_EQ(lib.ConfigurePort(pty.Port()), PortConfigured);
}

TEST(ConfigurePortXX, HandleThatIsNoSerialPortFailsReadingSettings) {
  PorvexLibrary lib;
  ASSERT_TRUE(lib.Ready());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int null_dev = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null_dev, 0);
  Pty closed;
  // dup followed by close gives a descriptor number that was just released, so it names no open
  // file at the moment of the call.
  const int closed_fd = ::dup(closed.Port());
  ::close(closed_fd);

  const struct {
    const char* what;
    // intptr_t can hold values no int descriptor can; the last case uses one past INT_MAX.
    intptr_t handle;
  } cases[] = {
      {"invalid handle", -1},
      {"pipe", pipe_fds[0]},
      {"regular file", ::fileno(file)},
      {"character device that is no terminal", null_dev},
      {"closed descriptor", closed_fd},
      {"handle beyond any descriptor", static_cast<intptr_t>(INT_MAX) + 1},
  };
  // Every case has to fail at reading the settings, the first step, and none may be reported as a
  // later failure.
  for (const auto& c : cases) EXPECT_EQ(lib.ConfigurePort(c.handle), PortReadFailed) << c.what;

  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  std::fclose(file);
  ::close(null_dev);
}

// A pseudo-terminal always runs 8 data bits without parity; the rest of the line it keeps.
TEST(ComDcb, ReadsTheSettingsAndWritesThemBackUnchanged) {
  // The local flags cfmakeraw clears. Each case replaces them with its own lflag, so only those
  // are set.
  const tcflag_t raw_l = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
  const struct {
    speed_t speed;
    tcflag_t cflag, iflag, lflag;
    uint32_t baud;
    uint8_t stop_bits;
    bool binary, parity_check, cts, out_x, in_x;
  } cases[] = {
      {B9600, 0, 0, 0, 9600, ONESTOPBIT, true, false, false, false, false},
      {B4800, CSTOPB, INPCK, ICANON | ECHO, 4800, TWOSTOPBITS, false, true, false, false, false},
      {B115200, CRTSCTS, IXON | IXOFF, 0, 115200, ONESTOPBIT, true, false, true, true, true},
      {B1200, CSTOPB | CRTSCTS, IXOFF | ICRNL, ISIG, 1200, TWOSTOPBITS, false, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    Pty pty;
    termios t = pty.Settings();
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, c.speed);
    ::cfsetospeed(&t, c.speed);
    t.c_cflag |= c.cflag;
    t.c_iflag |= c.iflag;
    // Clears the raw local flags before adding the case's own. This matters in a second case,
    // where ICANON | ECHO make fBinary false.
    t.c_lflag = (t.c_lflag & ~raw_l) | c.lflag;
    pty.Apply(t);

    ComDcb dcb;
    ASSERT_TRUE(GetCommState(pty.Port(), dcb));
    EXPECT_EQ(dcb.BaudRate, c.baud);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, c.stop_bits);
    // In these cases fBinary is true only where no flag from raw_l is set, fParity follows INPCK,
    // fOutX follows IXON and fInX follows IXOFF.
    EXPECT_EQ(dcb.fBinary, c.binary);
    EXPECT_EQ(dcb.fParity, c.parity_check);
    EXPECT_EQ(dcb.fOutxCtsFlow, c.cts);
    // RTS handshaking follows CRTSCTS, just as CTS output flow does.
    EXPECT_EQ(dcb.fRtsControl, c.cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE);
    EXPECT_EQ(dcb.fOutX, c.out_x);
    EXPECT_EQ(dcb.fInX, c.in_x);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);

    // Writing back the block just read must leave all four flag words as they were, so a read
    // followed by a write changes nothing on the port.
    const termios before = pty.Settings();
    ASSERT_TRUE(SetCommState(pty.Port(), dcb));
    const termios after = pty.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
  }
}

// What a pseudo-terminal cannot show: the byte size, parity and stop bits of the block as
// the settings written for them, over a port that had odd mark parity and two stop bits.
TEST(ComDcb, ByteSizeParityAndStopBitsComposeAsTheyAsk) {
  termios base{};
  ::cfmakeraw(&base);
  // Every parity and stop bit is set in the base, so each case shows bits being cleared as well as
  // set. For example, NOPARITY with ONESTOPBIT must remove PARENB, PARODD, CMSPAR and CSTOPB.
  base.c_cflag |= CLOCAL | CREAD | PARENB | PARODD | CMSPAR | CSTOPB;
  const struct {
    uint8_t size, parity, stop;
    tcflag_t bits;  // CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  } cases[] = {
      {8, NOPARITY, ONESTOPBIT, CS8},
      {8, EVENPARITY, ONESTOPBIT, CS8 | PARENB},
      {8, ODDPARITY, ONESTOPBIT, CS8 | PARENB | PARODD},
      {7, EVENPARITY, TWOSTOPBITS, CS7 | PARENB | CSTOPB},
      {8, MARKPARITY, ONESTOPBIT, CS8 | PARENB | PARODD | CMSPAR},
      {5, SPACEPARITY, TWOSTOPBITS, CS5 | PARENB | CMSPAR | CSTOPB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.size) << " bits, parity " << int(c.parity));
    ComDcb dcb;
    // The block carries the settings it was read from. ComposeTermios keeps what its fields do not
    // cover, as the CLOCAL | CREAD check shows.
    dcb.Tio = base;
    dcb.BaudRate = 9600;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    termios t{};
    // Builds the termios without touching a port, so sizes and parities a pseudo-terminal would
    // drop can still be checked.
    ASSERT_TRUE(ComposeTermios(dcb, t));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.bits);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));  // kept
    EXPECT_EQ(::cfgetospeed(&t), B9600);
  }
}

TEST(ComDcb, RefusedRequestLeavesThePortAsItWas) {
  Pty pty;
  // Cooked at 4800 baud, so any write that got through would show as 9600 in the speed check
  // below.
  pty.MakeCooked();
  const termios before = pty.Settings();
  ComDcb read;
  ASSERT_TRUE(GetCommState(pty.Port(), read));

  const struct {
    const char* what;
    void (*change)(ComDcb&);
  } cases[] = {
      {"DSR flow control", [](ComDcb& d) { d.fOutxDsrFlow = 1; }},
      {"DSR sensitivity", [](ComDcb& d) { d.fDsrSensitivity = 1; }},
      {"dropping null bytes", [](ComDcb& d) { d.fNull = 1; }},
      {"DTR handshake", [](ComDcb& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
      {"RTS toggle", [](ComDcb& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
      {"1.5 stop bits", [](ComDcb& d) { d.StopBits = ONE5STOPBITS; }},
      {"rate without a speed", [](ComDcb& d) { d.BaudRate = 12345; }},
      {"rate 0", [](ComDcb& d) { d.BaudRate = 0; }},
      {"9 data bits", [](ComDcb& d) { d.ByteSize = 9; }},
      {"parity 5", [](ComDcb& d) { d.Parity = 5; }},
      // Taken by termios, dropped by the pseudo-terminal's driver.
      {"7 data bits", [](ComDcb& d) { d.ByteSize = 7; }},
      {"even parity", [](ComDcb& d) { d.Parity = EVENPARITY; }},
      {"mark parity", [](ComDcb& d) { d.Parity = MARKPARITY; }},
  };
  for (const auto& c : cases) {
    // Everything else asks for a change that would show if the write went through.
    ComDcb dcb = read;
    // Every block asks for 9600 baud, 8N1 and binary mode. A partial write would therefore change
    // the speed or the cflag and lflag words.
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.fBinary = 1;
    // The one field the case makes unacceptable.
    c.change(dcb);
    EXPECT_FALSE(SetCommState(pty.Port(), dcb)) << c.what;
    // Even in the last three cases, the speed and flags must match those from before the call.
    const termios now = pty.Settings();
    EXPECT_EQ(::cfgetospeed(&now), B4800) << c.what;
    EXPECT_EQ(now.c_cflag, before.c_cflag) << c.what;
    EXPECT_EQ(now.c_lflag, before.c_lflag) << c.what;
  }
}

}  // namespace
