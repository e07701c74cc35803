/*
 * Translates between the device-control block and a terminal's termios settings and DTR/RTS modem
 * lines. ComposeTermios lays the block's fields over the port's own Tio. GetCommState reads
 * termios and the line levels back into the fields. SetCommState first reads the old termios and
 * lines. It then writes the composed termios, reads it back and compares the fields with Took, and
 * only after that drives DTR and RTS. Any failure after the write restores the old termios and
 * lines.
 */
#include "portcfg/ComDcb.h"

#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

namespace {

// Copied from the program's COM layer on purpose: this library links nothing of the program.
constexpr std::array<std::pair<uint32_t, speed_t>, 30> Speeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// What binary mode clears: the terminal's line editing, echo, signals and byte mapping.
// (IXON, the byte size and the parity bit that cfmakeraw also touches have fields of their own.)
constexpr tcflag_t RawIflag = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL;
constexpr tcflag_t RawOflag = OPOST;
constexpr tcflag_t RawLflag = ECHO | ECHONL | ICANON | ISIG | IEXTEN;

// Every bit that a field of the block stands for; checked after a write.
constexpr tcflag_t FieldCflag = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
// The input bits that Took compares: the raw-mode bits plus parity checking and both XON/XOFF
// directions, each of which a field sets or clears.
constexpr tcflag_t FieldIflag = RawIflag | INPCK | IXON | IXOFF;

// Only an exactly listed rate has a termios code: 9600 gives B9600, while 14400 is not listed and
// fails.
bool SpeedOf(uint32_t Baud, speed_t& Out) {
  for (const auto& [rate, code] : Speeds)
    if (rate == Baud) {
      Out = code;
      return true;
    }
  return false;
}

// The reverse lookup; a code outside the table, such as B0, reads as rate 0.
uint32_t BaudOf(speed_t Code) {
  for (const auto& [rate, code] : Speeds)
    if (code == Code) return rate;
  return 0;
}

bool ToFd(intptr_t Handle, int& Fd) {
  // A value outside 0..INT_MAX cannot be a descriptor and fails with EBADF before any system call.
  if (Handle < 0 || Handle > INT_MAX) {
    errno = EBADF;
    return false;
  }
  Fd = static_cast<int>(Handle);
  return true;
}

enum class Lines { Absent, Present, Error };

// Pseudo-terminals and some adapters have no modem lines; that is no fault.
Lines ReadLines(int Fd, int& Bits) {
  // ENOTTY or EINVAL mean the device has no modem lines; any other errno is a failure that the
  // callers pass on.
  if (::ioctl(Fd, TIOCMGET, &Bits) == 0) return Lines::Present;
  return (errno == ENOTTY || errno == EINVAL) ? Lines::Absent : Lines::Error;
}

// TIOCMBIS raises and TIOCMBIC lowers only the bit in Line; the other modem lines keep their
// levels.
bool SetLine(int Fd, int Line, bool On) { return ::ioctl(Fd, On ? TIOCMBIS : TIOCMBIC, &Line) == 0; }

}  // namespace

bool ComposeTermios(const ComDcb& Dcb, termios& Out) {
  // Refused before anything else: flags with no termios counterpart, the DTR handshake or any
  // larger value (fDtrControl has two bits, so 3 also lands here), and RTS toggle.
  if (Dcb.fOutxDsrFlow || Dcb.fDsrSensitivity || Dcb.fNull ||
      Dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || Dcb.fDtrControl > DTR_CONTROL_HANDSHAKE ||
      Dcb.fRtsControl == RTS_CONTROL_TOGGLE)
    return false;
  speed_t speed{};
  if (!SpeedOf(Dcb.BaudRate, speed)) return false;
  tcflag_t size = 0;
  switch (Dcb.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  tcflag_t parity = 0;
  switch (Dcb.Parity) {
    case NOPARITY: break;
    case ODDPARITY: parity = PARENB | PARODD; break;
    case EVENPARITY: parity = PARENB; break;
    case MARKPARITY: parity = PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: parity = PARENB | CMSPAR; break;
    default: return false;
  }
  // ONE5STOPBITS and any other value fail here, since termios has only one or two stop bits.
  if (Dcb.StopBits != ONESTOPBIT && Dcb.StopBits != TWOSTOPBITS) return false;

  // Starting from Tio keeps the bits that no field names, such as VMIN, CLOCAL and the XON/XOFF
  // characters, as the port had them.
  termios t = Dcb.Tio;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  // Only the FieldCflag bits are replaced. For example, 7 data bits, even parity and two stop bits
  // give CS7 | PARENB | CSTOPB, with PARODD, CMSPAR and CRTSCTS cleared first.
  t.c_cflag = (t.c_cflag & ~FieldCflag) | size | parity;
  if (Dcb.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  // Either the CTS flag or the RTS handshake turns CRTSCTS on.
  if (Dcb.fOutxCtsFlow || Dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(INPCK | IXON | IXOFF);
  if (Dcb.fParity) t.c_iflag |= INPCK;
  if (Dcb.fOutX) t.c_iflag |= IXON;
  if (Dcb.fInX) t.c_iflag |= IXOFF;
  // fBinary only clears the raw bits: a block with fBinary 0 does not turn line editing back on,
  // and those bits keep their Tio values.
  if (Dcb.fBinary) {
    t.c_iflag &= ~RawIflag;
    t.c_oflag &= ~RawOflag;
    t.c_lflag &= ~RawLflag;
  }
  Out = t;
  return true;
}

namespace {

// tcsetattr succeeds when any part of a request was taken; a driver may drop what its
// hardware cannot do (mark parity, the handshake). Compare what the fields asked for.
bool Took(const termios& Asked, const termios& Now) {
  return ::cfgetospeed(&Asked) == ::cfgetospeed(&Now) &&
         (Asked.c_cflag & FieldCflag) == (Now.c_cflag & FieldCflag) &&
         (Asked.c_iflag & FieldIflag) == (Now.c_iflag & FieldIflag) &&
         (Asked.c_oflag & RawOflag) == (Now.c_oflag & RawOflag) &&
         (Asked.c_lflag & RawLflag) == (Now.c_lflag & RawLflag);
}

}  // namespace

bool GetCommState(intptr_t Handle, ComDcb& Dcb) {
  int fd = -1;
  termios t{};
  if (!ToFd(Handle, fd) || ::tcgetattr(fd, &t) != 0) return false;
  int bits = 0;
  const Lines lines = ReadLines(fd, bits);
  if (lines == Lines::Error) return false;

  ComDcb d;
  d.Tio = t;
  d.BaudRate = BaudOf(::cfgetospeed(&t));
  // CS8, or any other size value, reads as 8.
  switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB))
    d.Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR)
    d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  d.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  // Binary only when every raw bit is clear; a single one, such as ICRNL, makes it read 0.
  d.fBinary = !(t.c_iflag & RawIflag) && !(t.c_oflag & RawOflag) && !(t.c_lflag & RawLflag);
  d.fParity = (t.c_iflag & INPCK) != 0;
  d.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
  d.fOutX = (t.c_iflag & IXON) != 0;
  d.fInX = (t.c_iflag & IXOFF) != 0;
  const bool present = lines == Lines::Present;
  // A device without modem lines reads as DTR disabled.
  d.fDtrControl = present && (bits & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  // Under CRTSCTS the driver drives RTS, so the line's level is not read.
  if (t.c_cflag & CRTSCTS)
    d.fRtsControl = RTS_CONTROL_HANDSHAKE;
  else
    d.fRtsControl = present && (bits & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  Dcb = d;
  return true;
}

bool SetCommState(intptr_t Handle, const ComDcb& Dcb) {
  int fd = -1;
  termios before{};
  if (!ToFd(Handle, fd) || ::tcgetattr(fd, &before) != 0) return false;
  int old_bits = 0;
  // The old line levels are read before anything changes, so that undo can restore them.
  const Lines lines = ReadLines(fd, old_bits);
  termios t{};
  if (lines == Lines::Error) return false;
  // A block that termios cannot carry out fails with EINVAL before the port is touched.
  if (!ComposeTermios(Dcb, t)) {
    errno = EINVAL;
    return false;
  }
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;

  // undo restores DTR, then RTS (only when the old settings had no handshake), then the old
  // termios. It keeps the errno of the failure that called it and always yields false.
  const auto undo = [&] {
    const int e = errno;
    if (lines == Lines::Present) {
      SetLine(fd, TIOCM_DTR, old_bits & TIOCM_DTR);
      if (!(before.c_cflag & CRTSCTS)) SetLine(fd, TIOCM_RTS, old_bits & TIOCM_RTS);
    }
    ::tcsetattr(fd, TCSANOW, &before);
    errno = e;
    return false;
  };
  termios now{};
  if (::tcgetattr(fd, &now) != 0) return undo();
  // tcsetattr can succeed after taking only part of the request, so the port is read back and the
  // fields are compared.
  if (!Took(t, now)) {
    errno = EINVAL;
    return undo();
  }
  // The lines are driven last, once the termios is known to have taken.
  if (lines == Lines::Present) {
    if (!SetLine(fd, TIOCM_DTR, Dcb.fDtrControl == DTR_CONTROL_ENABLE)) return undo();
    // Under the handshake the driver drives RTS itself.
    if (!(t.c_cflag & CRTSCTS) && !SetLine(fd, TIOCM_RTS, Dcb.fRtsControl == RTS_CONTROL_ENABLE))
      return undo();
  }
  return true;
}
