/*
 * Opens names COM1 to COM16 as Linux serial devices in raw, exclusive mode, and reads and writes
 * with deadlines taken from the program clock. DevicePath maps a name to a device through a map
 * file parsed by ParseComMap, else to /dev/ttyS(n−1). Open resolves the real path, refuses a
 * device this process holds already, then locks and configures it. Open ports are listed in one
 * process-wide table guarded by one mutex, which FromHandle and CloseHandle search by descriptor.
 * The same mutex guards the app directory, the map file path and the problem reporter. Compose and
 * Decode translate between ComSettings and termios.
 */
#include "platform/ComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/TextFile.h"

namespace {

// The ports this process holds open, and the lock over them (and over the reporter below).
// Both are constant-initialised: they are built before, and destroyed after, every static
// object that could hold a port.
constinit std::mutex PortsLock;
constinit std::vector<ComPort*> PortsOpen;

std::mutex& TableLock() { return PortsLock; }
std::vector<ComPort*>& OpenPorts() { return PortsOpen; }
QString& AppDirText() {
  static QString dir;
  return dir;
}
QString& MapFileText() {
  static QString file;
  return file;
}
std::function<void(const QString&)>& ProblemReporter() {
  static std::function<void(const QString&)> reporter;
  return reporter;
}
// Each problem of a map file is told once per run, not at every port opened.
void ReportOnce(const QStringList& Problems) {
  // The key is the whole message, which names file and line, so the same problem in another file
  // is told again.
  static std::set<QString> told;
  for (const QString& p : Problems) {
    if (!told.insert(p).second) continue;
    if (ProblemReporter()) {
      ProblemReporter()(p);
    } else {
      std::fprintf(stderr, "%s\n", p.toLocal8Bit().constData());
      std::fflush(stderr);
    }
  }
}

// Only the rates in this table are accepted; each maps to its termios speed code.
constexpr std::array<std::pair<int32_t, speed_t>, 30> Speeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

bool SpeedOf(int32_t Baud, speed_t& Out) {
  for (const auto& [rate, code] : Speeds)
    if (rate == Baud) {
      Out = code;
      return true;
    }
  return false;
}

int32_t BaudOf(speed_t Code) {
  for (const auto& [rate, code] : Speeds)
    if (code == Code) return rate;
  // A speed code outside the table reads as 0 baud.
  return 0;
}

// The system's words for an error number.
QString Reason(int Errno) { return QString::fromLocal8Bit(std::strerror(Errno)); }

int64_t DeadlineUs(int TimeoutMs) {
  // A negative timeout counts as 0, so a transfer gets one try and no wait.
  return TheClock().NowUs() + static_cast<int64_t>(TimeoutMs < 0 ? 0 : TimeoutMs) * 1000;
}

// One short real wait for the descriptor, then one turn of the program clock, so a
// virtual clock moves on while real bytes still get time to cross a pseudo-terminal.
void WaitTurn(int Fd, short Events) {
  pollfd p{Fd, Events, 0};
  // A 200 µs real wait.
  const timespec slice{0, 200'000};
  ::ppoll(&p, 1, &slice, nullptr);
  TheClock().Spin();
}

}  // namespace

ComPort::~ComPort() { Close(); }

void ComPort::SetAppDir(const QString& Dir) {
  std::lock_guard lock(TableLock());
  AppDirText() = Dir;
}

QString ComPort::AppDir() {
  std::lock_guard lock(TableLock());
  return AppDirText();
}

void ComPort::SetMapFile(const QString& Path) {
  std::lock_guard lock(TableLock());
  MapFileText() = Path;
}

QString ComPort::MapFile() {
  std::lock_guard lock(TableLock());
  return MapFileText();
}

int ComPort::PortNumber(const QString& Name) {
  // Only COM1 to COM16, in upper case and exact; anything else gives 0.
  static const QRegularExpression re(QStringLiteral("^COM([1-9]|1[0-6])$"));
  const auto m = re.match(Name);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

ComMap ParseComMap(const QByteArray& Bytes, const QString& File) {
  ComMap map;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  // Case-insensitive and matching only the leading port number; used for lines the parse refused.
  static const QRegularExpression named(QStringLiteral("^COM(\\d+)"), QRegularExpression::CaseInsensitiveOption);
  std::map<int, int> mappedBy;  // port -> line that mapped it
  TextReader reader(Bytes, File);
  for (int number = 1; !reader.Eof(); ++number) {
    const QString raw = QString::fromUtf8(reader.ReadLine());
    // Text after # is dropped; a line that is then empty, or that starts with ;, is skipped.
    QString line = raw.left(raw.indexOf(u'#')).trimmed();  // indexOf -1: the whole line
    if (line.isEmpty() || line.startsWith(u';')) continue;
    const QStringList words = line.split(blanks);
    // A line needs exactly two words; the name is upper-cased, so com3 is accepted.
    const int port = words.size() == 2 ? ComPort::PortNumber(words[0].toUpper()) : 0;
    QString why;
    if (port == 0)
      why = QStringLiteral("a line is a port name COM1 to COM16, a blank and the device's path");
    else if (!words[1].startsWith(u'/'))
      why = QStringLiteral("the device must be an absolute path, such as /dev/ttyUSB0");
    else if (mappedBy.count(port))
      why = QStringLiteral("COM%1 is mapped by line %2 already").arg(port).arg(mappedBy[port]);
    // The first valid line for a port wins; later lines for it are reported.
    if (why.isEmpty()) {
      map.Devices[port] = words[1];
      mappedBy[port] = number;
      continue;
    }
    map.Problems << QStringLiteral("%1, line %2: \"%3\" is not used: %4.").arg(File).arg(number).arg(line, why);
    // A port the line meant to map opens nothing rather than a device it did not name.
    if (mappedBy.count(port) == 0) {
      const auto m = named.match(line);
      const int meant = m.hasMatch() ? m.captured(1).toInt() : 0;
      if (meant >= 1 && meant <= 16) map.Refused.insert(meant);
    }
  }
  return map;
}

QString ComPort::DevicePath(const QString& Name) {
  const int n = PortNumber(Name);
  if (n == 0) return {};
  QString cfg = MapFile();
  // With no map file set, ComPorts.cfg in the app directory is tried; with neither, no file is
  // read.
  if (cfg.isEmpty() && !AppDir().isEmpty()) {
    cfg = AppDir();
    if (!cfg.endsWith('/')) cfg += '/';
    cfg += QStringLiteral("ComPorts.cfg");
  }
  QFile f(cfg);
  // A file that cannot be opened falls through to the default device.
  if (!cfg.isEmpty() && f.open(QIODevice::ReadOnly)) {
    const ComMap map = ParseComMap(f.readAll(), cfg);
    ReportOnce(map.Problems);
    if (map.Refused.count(n)) return {};
    if (const auto it = map.Devices.find(n); it != map.Devices.end()) return it->second;
  }
  // For example, COM1 gives /dev/ttyS0 and COM16 gives /dev/ttyS15.
  return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

void ComPort::SetProblemReporter(std::function<void(const QString& Text)> Reporter) {
  std::lock_guard lock(TableLock());
  ProblemReporter() = std::move(Reporter);
}

ComPort* ComPort::FromHandle(intptr_t Handle) {
  if (Handle == InvalidHandle) return nullptr;
  std::lock_guard lock(TableLock());
  for (ComPort* p : OpenPorts())
    if (p->fd_ == Handle) return p;
  return nullptr;
}

bool ComPort::CloseHandle(intptr_t Handle) {
  // FromHandle takes the lock and releases it before Close takes it again; std::mutex is not
  // recursive.
  ComPort* p = FromHandle(Handle);
  if (!p) return false;
  p->Close();
  return true;
}

bool ComPort::Open(const QString& Name) {
  // Any port this object holds is closed first.
  Close();
  const QString path = DevicePath(Name);
  if (path.isEmpty()) {
    qCDebug(LogCom) << Name << "names no device";
    errno = EINVAL;
    return false;
  }
  char real[PATH_MAX];
  // realpath resolves links, so two names for one device share a key and the second open is
  // refused with EBUSY.
  if (!::realpath(path.toLocal8Bit().constData(), real)) {
    const int e = errno;
    qCDebug(LogCom) << Name << "at" << path << "not opened:" << Reason(e);
    errno = e;
    return false;
  }
  const std::string key(real);

  // The lock is held through the open, so two threads cannot both pass the check for one key.
  std::lock_guard lock(TableLock());
  for (const ComPort* p : OpenPorts())
    if (p->key_ == key) {
      qCDebug(LogCom) << Name << "at" << path << "not opened: this program holds it as" << p->name_;
      errno = EBUSY;
      return false;
    }
  // Non-blocking, so the open does not wait for a carrier and no write hangs forever.
  const int fd = ::open(real, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    qCDebug(LogCom) << Name << "at" << path << "not opened:" << Reason(e);
    errno = e;
    return false;
  }
  termios t{};
  // Exclusive mode refuses any later opener, also one that does not take the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(fd, &t) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    const int e = errno;
    qCDebug(LogCom) << Name << "at" << path << "not opened as a terminal for this program alone:" << Reason(e);
    ::close(fd);
    errno = e;
    return false;
  }
  // The settings from before raw mode are kept in atOpen_.
  const termios before = t;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME at 0, a read returns at once with whatever is waiting, so Read and Write
  // do their own timing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    const int e = errno;
    qCDebug(LogCom) << Name << "at" << path << "not set raw:" << Reason(e);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    errno = e;
    return false;
  }
  fd_ = fd;
  atOpen_ = before;
  name_ = Name;
  path_ = path;
  key_ = key;
  // The port is registered last, once every step has succeeded.
  OpenPorts().push_back(this);
  return true;
}

void ComPort::Close() {
  if (fd_ == InvalidHandle) return;
  {
    std::lock_guard lock(TableLock());
    auto& ports = OpenPorts();
    std::erase(ports, this);
  }
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  // The handle is marked invalid, so a second Close returns at once.
  fd_ = static_cast<int>(InvalidHandle);
  key_.clear();
}

bool ComPort::Compose(const ComSettings& Settings, termios& Out) {
  // Starts from the settings' own termios, so the flags Compose does not touch pass through.
  termios t = Settings.Tio;
  speed_t speed{};
  // Baud 0 would hang the line up; it is no rate a port can run at.
  if (!SpeedOf(Settings.BaudRate, speed)) return false;
  tcflag_t size = 0;
  switch (Settings.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  // Parity 0 is none, 1 odd and 2 even; StopBits 0 is one stop bit and 2 is two.
  if (Settings.Parity > 2 || (Settings.StopBits != 0 && Settings.StopBits != 2)) return false;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  t.c_cflag = (t.c_cflag & ~CSIZE) | size;
  // CMSPAR is cleared too, so no mark or space parity carries over from Tio.
  t.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB);
  if (Settings.Parity == 1) t.c_cflag |= PARENB | PARODD;
  if (Settings.Parity == 2) t.c_cflag |= PARENB;
  if (Settings.StopBits == 2) t.c_cflag |= CSTOPB;
  Out = t;
  return true;
}

ComSettings ComPort::Decode(const termios& Tio) {
  ComSettings s;
  s.Tio = Tio;
  // The output speed stands for both directions.
  s.BaudRate = BaudOf(::cfgetospeed(&Tio));
  switch (Tio.c_cflag & CSIZE) {
    case CS5: s.ByteSize = 5; break;
    case CS6: s.ByteSize = 6; break;
    case CS7: s.ByteSize = 7; break;
    // Any other size reads as 8.
    default: s.ByteSize = 8; break;
  }
  s.Parity = (Tio.c_cflag & PARENB) ? ((Tio.c_cflag & PARODD) ? 1 : 2) : 0;
  s.StopBits = (Tio.c_cflag & CSTOPB) ? 2 : 0;
  return s;
}

bool ComPort::GetSettings(ComSettings& Settings) const {
  termios t{};
  if (!IsOpen() || ::tcgetattr(fd_, &t) != 0) return false;
  Settings = Decode(t);
  return true;
}

bool ComPort::SetSettings(const ComSettings& Settings) {
  termios t{};
  if (!IsOpen()) return false;
  if (!Compose(Settings, t)) {
    qCDebug(LogCom) << name_ << "cannot take" << Settings.BaudRate << "baud," << Settings.ByteSize
                    << "bits, parity" << Settings.Parity << ", stop bits" << Settings.StopBits;
    return false;
  }
  if (::tcsetattr(fd_, TCSANOW, &t) == 0) return true;
  const int e = errno;
  qCDebug(LogCom) << name_ << "settings not written:" << Reason(e);
  return false;
}

bool ComPort::Lost() const {
  if (!IsOpen()) return false;
  pollfd p{fd_, POLLIN, 0};
  // A poll with zero timeout: true only when the kernel reports hang-up, error or an invalid
  // descriptor.
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool ComPort::FlushInput() { return IsOpen() && ::tcflush(fd_, TCIFLUSH) == 0; }

int ComPort::BytesWaiting() const {
  int n = 0;
  // −1 for a closed port or a failed query, so 0 means open and empty.
  if (!IsOpen()) return -1;
  if (::ioctl(fd_, FIONREAD, &n) != 0) {
    const int e = errno;
    qCDebug(LogCom) << name_ << "input queue not read:" << Reason(e);
    return -1;
  }
  return n;
}

bool ComPort::SetDtr(bool On) {
  int bits = TIOCM_DTR;
  return IsOpen() && ::ioctl(fd_, On ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

int ComPort::Write(const void* Data, int Len, int TimeoutMs) {
  if (!IsOpen() || Len < 0 || (Len > 0 && !Data)) return -1;
  const auto* p = static_cast<const uint8_t*>(Data);
  const int64_t deadline = DeadlineUs(TimeoutMs);
  int done = 0;
  // Loops until every byte is taken, a hard error occurs, or the deadline passes on a full queue;
  // for example, 100 bytes with 40 taken by the deadline returns 40.
  while (done < Len) {
    const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(Len - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      const int e = errno;
      qCDebug(LogCom) << name_ << "write failed after" << done << "of" << Len << "bytes:" << Reason(e);
      // A hard error after some progress returns the count written; with none, it returns −1.
      return done > 0 ? done : -1;
    }
    if (TheClock().NowUs() >= deadline) {
      qCDebug(LogCom) << name_ << "took" << done << "of" << Len << "bytes within" << TimeoutMs << "ms";
      break;
    }
    WaitTurn(fd_, POLLOUT);
  }
  return done;
}

int ComPort::Read(void* Data, int Len, int TimeoutMs) {
  if (!IsOpen() || Len < 0 || (Len > 0 && !Data)) return -1;
  auto* p = static_cast<uint8_t*>(Data);
  const int64_t deadline = DeadlineUs(TimeoutMs);
  int done = 0;
  while (done < Len) {
    const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(Len - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN, or 0 from a raw port with nothing waiting: wait on. Anything else is a fault,
    // and so is 0 from a line that hung up.
    if ((n < 0 && errno != EAGAIN) || (n == 0 && Lost())) {
      const QString why = n < 0 ? Reason(errno) : QStringLiteral("the line hung up");
      qCDebug(LogCom) << name_ << "read failed:" << why;
      return done > 0 ? done : -1;
    }
    // The deadline is checked only after a try found nothing, so bytes already waiting are read
    // even with a timeout of 0.
    if (TheClock().NowUs() >= deadline) break;
    WaitTurn(fd_, POLLIN);
  }
  return done;
}
