#pragma once
// Serial ports "COM1".."COM16" over termios. A name resolves through ComPorts.cfg in the
// program folder (lines like "COM3 /dev/ttyUSB0", "#" starts a comment); a name without a
// line maps to /dev/ttyS<n-1>. A line that cannot be used maps nothing: it is reported once
// and its port, when the line names one, opens nothing (rather than another device). A port
// is opened exclusively: the terminal's exclusive mode (TIOCEXCL) refuses every other
// opener, flock keeps out programs that take the lock, and a table of the ports this
// process holds keeps us from opening one twice (root ignores TIOCEXCL). Handles are file
// descriptors: only -1 is closed, 0 is a valid port.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <termios.h>

// Port settings in the shape of a device-control block: read them, change fields, write
// them back. Whatever the fields do not name stays as the port had it (Tio).
struct ComSettings {
  int32_t BaudRate = 0;
  uint8_t ByteSize = 8;  // 5..8
  uint8_t Parity = 0;    // 0 none, 1 odd, 2 even
  uint8_t StopBits = 0;  // 0 one stop bit, 2 two stop bits
  termios Tio{};
};

// What a COM map file says: the device of each port it maps, the ports of lines it cannot
// use, and one text per such line ("ComPorts.cfg, line 3: ...").
struct ComMap {
  std::map<int, QString> Devices;  // port number 1..16 -> absolute device path
  std::set<int> Refused;           // ports named by a line that could not be used
  QStringList Problems;
};
// Reads a COM map from the bytes of its file; File names it in the problem texts.
ComMap ParseComMap(const QByteArray& Bytes, const QString& File);

class ComPort {
 public:
  static constexpr intptr_t InvalidHandle = -1;

  ComPort() = default;
  ~ComPort();
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  // The folder that holds ComPorts.cfg (the program folder). Empty: no file is read.
  static void SetAppDir(const QString& Dir);
  static QString AppDir();
  // A COM map file read in place of the program folder's ComPorts.cfg (the simulated
  // program maps its pseudo-terminals there). Empty: the program folder's file.
  static void SetMapFile(const QString& Path);
  static QString MapFile();
  // 1..16 for "COM1".."COM16", 0 for any other name.
  static int PortNumber(const QString& Name);
  // The device a port name stands for; empty for a name that is not COM1..COM16 and for a
  // port whose map line could not be used.
  static QString DevicePath(const QString& Name);
  // Where the problems of the map file go, each reported once per run (the program shows
  // them in a message box). Empty: standard error.
  static void SetProblemReporter(std::function<void(const QString& Text)> Reporter);
  // The open port of this process that owns Handle; nullptr when there is none.
  static ComPort* FromHandle(intptr_t Handle);
  // Closes the open port that owns Handle; False when no port of ours has it.
  static bool CloseHandle(intptr_t Handle);
  // Settings -> termios over Settings.Tio; False for a value no port can take.
  static bool Compose(const ComSettings& Settings, termios& Out);
  // termios -> settings (Tio included).
  static ComSettings Decode(const termios& Tio);

  // Opens the port for reading and writing, exclusively, raw, as an existing device.
  bool Open(const QString& Name);
  // The settings the port had before Open made it raw.
  ComSettings SettingsAtOpen() const { return Decode(atOpen_); }
  // The device went away (adapter unplugged): a hang-up or an error on the line.
  bool Lost() const;
  // Drops every byte received and not yet read.
  bool FlushInput();
  void Close();
  bool IsOpen() const { return fd_ != InvalidHandle; }
  intptr_t Handle() const { return fd_; }
  const QString& Name() const { return name_; }
  const QString& Path() const { return path_; }

  bool GetSettings(ComSettings& Settings) const;
  // Applies baud rate, byte size, parity and stop bits over the rest of Settings.Tio.
  // A value the port cannot take rejects the whole write; the port keeps its settings.
  bool SetSettings(const ComSettings& Settings);

  // Bytes received and not yet read; -1 on error.
  int BytesWaiting() const;
  bool SetDtr(bool On);
  // Writes Len bytes, waiting up to TimeoutMs for room; bytes written, -1 on error.
  int Write(const void* Data, int Len, int TimeoutMs = 1000);
  // Reads until Len bytes came or TimeoutMs passed on the program clock; bytes read
  // (0 on time-out), -1 on error. TimeoutMs 0 takes only what is waiting.
  int Read(void* Data, int Len, int TimeoutMs);

 private:
  int fd_ = static_cast<int>(InvalidHandle);
  QString name_;
  QString path_;
  std::string key_;  // canonical device path, the key of the open-port table
  termios atOpen_{};
};
