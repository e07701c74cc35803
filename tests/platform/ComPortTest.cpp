#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "tests/common/LogCapture.h"
#include "tests/common/Pty.h"

namespace {


class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(a.SlavePath.isEmpty());
    ASSERT_FALSE(b.SlavePath.isEmpty());
    ComPort::SetAppDir(dir.path() + "/");
    WriteConfig("COM16 " + a.SlavePath + "\nCOM3 " + b.SlavePath + "\n");
  }
  void TearDown() override { ComPort::SetAppDir(QString()); }

  void WriteConfig(const QString& Text) {
    QFile f(dir.filePath("ComPorts.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text.toUtf8());
  }
  // Bytes cross a pseudo-terminal through the kernel's work queue: wait until they show.
  static int WaitingAfterSettle(const ComPort& Port, int Want) {
    int n = 0;
    for (int tries = 0; tries < 200 && (n = Port.BytesWaiting()) < Want; ++tries) ::usleep(1000);
    return n;
  }

  QTemporaryDir dir;
  Pty a, b;
};

TEST_F(ComPortTest, NamesResolveThroughTheConfigFileElseToTtyS) {
  WriteConfig(
      "# instruments\n"
      "COM16 /dev/pts/77\n"
      "  com5\t/dev/ttyUSB1  # the calibrator\n"
      "; an older comment\n"
      "COM9 /dev/first\n");
  const struct {
    const char* Name;
    const char* Path;
  } cases[] = {
      {"COM16", "/dev/pts/77"}, {"COM5", "/dev/ttyUSB1"}, {"COM1", "/dev/ttyS0"},
      {"COM9", "/dev/first"},   {"COM0", ""},             {"COM17", ""},
      {"COM01", ""},            {"com3", ""},             {"", ""},
      {"LPT1", ""},             {"COM3 ", ""},            {"/dev/ttyS0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ComPort::DevicePath(c.Name), QString(c.Path)) << c.Name;

  ComPort::SetAppDir(QString());
  EXPECT_EQ(ComPort::DevicePath("COM16"), "/dev/ttyS15");  // no program folder, no file
}

// A line the program cannot use maps nothing: its port opens no device (not the ttyS it
// would otherwise fall back to), and the line is told once with its file and number.
TEST_F(ComPortTest, ALineThatCannotBeUsedIsToldOnceAndMapsNothing) {
  const QByteArray text =
      "COM3 ttyUSB0\n"               // 1: relative
      "COM4=/dev/ttyUSB1\n"          // 2: no blank
      "COM8\n"                       // 3: no device
      "COM9 /dev/first\n"            // 4
      "COM9 /dev/second\n"           // 5: mapped already
      "COM17 /dev/ttyUSB2\n"         // 6: no such port
      "COM6 /dev/ttyUSB3 extra\n"    // 7: a third word
      "COM7 /dev/ttyUSB4#comment\n"  // 8: fine
      "\r\n#\n";
  const ComMap map = ParseComMap(text, "/opt/lu/ComPorts.cfg");
  EXPECT_EQ(map.Devices, (std::map<int, QString>{{9, "/dev/first"}, {7, "/dev/ttyUSB4"}}));
  EXPECT_EQ(map.Refused, (std::set<int>{3, 4, 8, 6}));
  ASSERT_EQ(map.Problems.size(), 6);
  EXPECT_EQ(map.Problems[0],
            "/opt/lu/ComPorts.cfg, line 1: \"COM3 ttyUSB0\" is not used: the device must be an "
            "absolute path, such as /dev/ttyUSB0.");
  EXPECT_TRUE(map.Problems[1].startsWith("/opt/lu/ComPorts.cfg, line 2: \"COM4=/dev/ttyUSB1\" is not used"));
  EXPECT_TRUE(map.Problems[3].endsWith("line 5: \"COM9 /dev/second\" is not used: COM9 is mapped by line 4 already."));
  EXPECT_TRUE(map.Problems[5].startsWith("/opt/lu/ComPorts.cfg, line 7:"));

  QStringList told;
  ComPort::SetProblemReporter([&told](const QString& Text) { told << Text; });
  WriteConfig(QString::fromLatin1(text));
  for (int round = 0; round < 2; ++round) {
    for (const char* name : {"COM3", "COM4", "COM8", "COM6"}) {
      EXPECT_EQ(ComPort::DevicePath(name), "") << name;
      ComPort p;
      EXPECT_FALSE(p.Open(name)) << name;
    }
    EXPECT_EQ(ComPort::DevicePath("COM9"), "/dev/first");
    EXPECT_EQ(ComPort::DevicePath("COM2"), "/dev/ttyS1");  // no line: the usual device
  }
  ComPort::SetProblemReporter(nullptr);
  EXPECT_EQ(told.size(), 6);  // each line once, however often the file is read
  EXPECT_TRUE(told[0].startsWith(dir.filePath("ComPorts.cfg") + ", line 1: "));
}

TEST_F(ComPortTest, OpensExclusively) {
  ComPort first;
  ASSERT_TRUE(first.Open("COM16"));
  EXPECT_EQ(first.Path(), a.SlavePath);

  ComPort second;
  EXPECT_FALSE(second.Open("COM16"));
  EXPECT_FALSE(second.IsOpen());
  // Another name for the same device is the same port.
  WriteConfig("COM16 " + a.SlavePath + "\nCOM4 " + a.SlavePath + "\nCOM3 " + b.SlavePath + "\n");
  EXPECT_FALSE(second.Open("COM4"));

  first.Close();
  EXPECT_TRUE(second.Open("COM4"));

  // A port that another program holds (its lock) is refused as well.
  ComPort third;
  const int other = ::open(b.SlavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(third.Open("COM3"));
  ::close(other);
  EXPECT_TRUE(third.Open("COM3"));
}

// Another program that opens the device without taking the lock is refused too. Root is
// let through exclusive mode, so the other program is a child that gives up root first.
int OpenAsNobody(const QString& Path) {
  const QByteArray path = Path.toLocal8Bit();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::_exit(fd >= 0 ? 0 : errno);
  }
  int st = 0;
  if (child < 0 || ::waitpid(child, &st, 0) != child || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

TEST_F(ComPortTest, ExclusiveModeRefusesEveryOtherOpener) {
  ComPort p;
  ASSERT_TRUE(p.Open("COM16"));
  int exclusive = 0;
  ASSERT_EQ(::ioctl(static_cast<int>(p.Handle()), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(a.SlavePath.toLocal8Bit().constData(), 0666), 0);
    EXPECT_EQ(OpenAsNobody(a.SlavePath), EBUSY);
    p.Close();
    EXPECT_EQ(OpenAsNobody(a.SlavePath), 0);  // the same opener gets in once the port is let go
  } else {
    p.Close();
  }
  ASSERT_EQ(::ioctl(a.Slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

// An adapter pulled mid-read (the master side closes): the read ends at once with an error
// instead of waiting out its time-out, and the port says it is lost.
TEST_F(ComPortTest, AHungUpLineEndsTheReadAtOnce) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  ComPort p;
  ASSERT_TRUE(p.Open("COM16"));
  EXPECT_FALSE(p.Lost());
  ASSERT_EQ(::write(a.Master, "ab", 2), 2);
  EXPECT_EQ(WaitingAfterSettle(p, 2), 2);
  char in[8];
  ASSERT_EQ(p.Read(in, 2, 0), 2);
  ::close(a.Master);
  a.Master = -1;
  const int64_t start = clock.NowUs();
  EXPECT_EQ(p.Read(in, 4, 5000), -1);
  EXPECT_LT(clock.NowUs() - start, 10'000);
  EXPECT_TRUE(p.Lost());
  EXPECT_EQ(p.BytesWaiting(), -1);
  EXPECT_LT(p.Write("x", 1, 5000), 1);
  EXPECT_LT(clock.NowUs() - start, 10'000);
}

// Each refusal says why in the serial ports' debug category, in the system's words.
TEST_F(ComPortTest, RefusesWhatIsNoPort) {
  QFile plain(dir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  WriteConfig("COM2 " + dir.filePath("plain") + "\nCOM5 " + dir.filePath("missing") + "\n");
  const LogCapture log{QStringLiteral("lu2957hid.com.debug=true")};
  ComPort p;
  EXPECT_FALSE(p.Open("COM2"));  // a regular file is no terminal
  EXPECT_FALSE(p.Open("COM5"));
  EXPECT_FALSE(p.Open(""));
  EXPECT_FALSE(p.Open("COM17"));
  EXPECT_EQ(p.Handle(), ComPort::InvalidHandle);

  const QStringList lines = log.Lines().filter(QStringLiteral("lu2957hid.com: "));
  ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(QString::fromLocal8Bit(std::strerror(ENOTTY)))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("lu2957hid.com: \"COM5\""))) << lines[1].toStdString();
}

TEST_F(ComPortTest, DescriptorZeroIsAnOpenPort) {
  const int savedStdin = ::dup(0);
  ASSERT_GE(savedStdin, 0);
  ::close(0);
  {
    ComPort p;
    const bool opened = p.Open("COM16");
    EXPECT_TRUE(opened);
    EXPECT_EQ(p.Handle(), 0);
    EXPECT_TRUE(p.IsOpen());
    EXPECT_EQ(ComPort::FromHandle(0), &p);
    EXPECT_EQ(p.Write("ok", 2), 2);
    EXPECT_EQ(a.ReadMaster(2), "ok");
    EXPECT_TRUE(ComPort::CloseHandle(0));
    EXPECT_FALSE(p.IsOpen());
    EXPECT_FALSE(ComPort::CloseHandle(0));
  }
  ::dup2(savedStdin, 0);
  ::close(savedStdin);
}

TEST_F(ComPortTest, RawModePassesEveryByteUnchanged) {
  ComPort p;
  ASSERT_TRUE(p.Open("COM16"));
  const termios t = a.SlaveTermios();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));

  const std::string bytes("\r\n\x03\x11\x13\x7f\xff\x00" "A", 9);
  ASSERT_EQ(p.Write(bytes.data(), static_cast<int>(bytes.size())), 9);
  EXPECT_EQ(a.ReadMaster(bytes.size()), bytes);

  ASSERT_EQ(::write(a.Master, bytes.data(), bytes.size()), 9);
  char in[16] = {};
  ASSERT_EQ(p.Read(in, 9, 1000), 9);
  EXPECT_EQ(std::string(in, 9), bytes);
}

TEST_F(ComPortTest, ReportsBytesWaitingAndReadsThem) {
  ComPort p;
  ASSERT_TRUE(p.Open("COM16"));
  EXPECT_EQ(p.BytesWaiting(), 0);
  ASSERT_EQ(::write(a.Master, "*OPT\r", 5), 5);
  EXPECT_EQ(WaitingAfterSettle(p, 5), 5);
  char in[8] = {};
  EXPECT_EQ(p.Read(in, 3, 0), 3);
  EXPECT_EQ(p.BytesWaiting(), 2);
  EXPECT_EQ(p.Read(in, 8, 0), 2);  // only what is waiting
  EXPECT_EQ(p.BytesWaiting(), 0);
}

TEST_F(ComPortTest, ReadTimesOutOnTheProgramClock) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  ComPort p;
  ASSERT_TRUE(p.Open("COM16"));
  const int64_t start = clock.NowUs();
  char in[4];
  EXPECT_EQ(p.Read(in, 4, 500), 0);
  EXPECT_GE(clock.NowUs() - start, 500'000);
}

TEST(ComSettingsTest, ComposeAndDecodeMapEveryField) {
  termios base{};
  ::cfmakeraw(&base);
  base.c_cflag |= CLOCAL | CREAD | CMSPAR;
  const struct {
    int32_t Baud;
    uint8_t Size, Parity, Stop;
    speed_t Speed;
    tcflag_t Bits;  // CSIZE | PARENB | PARODD | CSTOPB
  } cases[] = {
      {9600, 8, 0, 0, B9600, CS8},
      {9600, 8, 2, 0, B9600, CS8 | PARENB},
      {115200, 8, 1, 0, B115200, CS8 | PARENB | PARODD},
      {300, 7, 2, 2, B300, CS7 | PARENB | CSTOPB},
      {19200, 5, 0, 2, B19200, CS5 | CSTOPB},
  };
  for (const auto& c : cases) {
    ComSettings s;
    s.Tio = base;
    s.BaudRate = c.Baud;
    s.ByteSize = c.Size;
    s.Parity = c.Parity;
    s.StopBits = c.Stop;
    termios t{};
    ASSERT_TRUE(ComPort::Compose(s, t)) << c.Baud;
    EXPECT_EQ(cfgetospeed(&t), c.Speed);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CMSPAR), c.Bits);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));  // kept
    const ComSettings back = ComPort::Decode(t);
    EXPECT_EQ(back.BaudRate, c.Baud);
    EXPECT_EQ(back.ByteSize, c.Size);
    EXPECT_EQ(back.Parity, c.Parity);
    EXPECT_EQ(back.StopBits, c.Stop);
  }

  const struct {
    int32_t Baud;
    uint8_t Size, Parity, Stop;
  } rejected[] = {{0, 8, 0, 0}, {12345, 8, 0, 0}, {9600, 9, 0, 0}, {9600, 8, 3, 0}, {9600, 8, 0, 1}};
  for (const auto& r : rejected) {
    ComSettings s;
    s.Tio = base;
    s.BaudRate = r.Baud;
    s.ByteSize = r.Size;
    s.Parity = r.Parity;
    s.StopBits = r.Stop;
    termios t{};
    EXPECT_FALSE(ComPort::Compose(s, t)) << r.Baud;
  }
}

// A pseudo-terminal keeps rate and stop bits (it forces 8 bits without parity itself).
TEST_F(ComPortTest, SettingsReachThePortAndARejectedWriteChangesNothing) {
  ComPort p;
  ASSERT_TRUE(p.Open("COM16"));
  ComSettings s;
  ASSERT_TRUE(p.GetSettings(s));
  s.BaudRate = 19200;
  s.StopBits = 2;
  ASSERT_TRUE(p.SetSettings(s));
  ComSettings back;
  ASSERT_TRUE(p.GetSettings(back));
  EXPECT_EQ(back.BaudRate, 19200);
  EXPECT_EQ(back.StopBits, 2);
  EXPECT_EQ(back.Tio.c_lflag & ICANON, 0u);  // the rest stays as the port had it
  const termios t = a.SlaveTermios();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));

  back.BaudRate = 0;
  EXPECT_FALSE(p.SetSettings(back));
  ComSettings now;
  ASSERT_TRUE(p.GetSettings(now));
  EXPECT_EQ(now.BaudRate, 19200);
}

}  // namespace
