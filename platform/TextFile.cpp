#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsLineEnd(char C) { return C == '\r' || C == '\n'; }
bool IsDelimiter(char C) { return static_cast<unsigned char>(C) <= ' '; }

QString Shown(const QString& FileName) { return QDir::toNativeSeparators(FileName); }

QByteArray BeforeEndOfFileMark(QByteArray Bytes) {
  const qsizetype Mark = Bytes.indexOf(EndOfFileMark);
  if (Mark >= 0) Bytes.truncate(Mark);
  return Bytes;
}

QString SystemReason(int Errno) { return QString::fromLocal8Bit(std::strerror(Errno)); }

int FlushToDisk(int Fd) { return ::fdatasync(Fd); }
SyncFunction Sync = &FlushToDisk;

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int Fd) : fd_(Fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Every byte of Bytes from Offset on; False with errno set.
bool WriteAt(int Fd, const QByteArray& Bytes, off_t Offset) {
  qsizetype Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::pwrite(Fd, Bytes.constData() + Done, static_cast<size_t>(Bytes.size() - Done), Offset + Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      if (N == 0) errno = EIO;
      return false;
    }
    Done += N;
  }
  return true;
}

bool ReadRest(int Fd, QByteArray& Bytes) {
  char Buffer[65536];
  for (;;) {
    const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return false;
    if (N == 0) return true;
    Bytes.append(Buffer, N);
  }
}

// From the start of an open file: Bytes and nothing after them, on the disk.
bool Rewrite(int Fd, const QByteArray& Bytes) {
  return WriteAt(Fd, Bytes, 0) && ::ftruncate(Fd, Bytes.size()) == 0 && Sync(Fd) == 0;
}

// The folder takes no temporary file, or the old owner cannot be given to one: the file
// itself is rewritten, its old contents kept in memory. Room for the new bytes is taken
// first, so a full disk or a size limit refuses before a byte changes; the new bytes then
// go in with one write and the file is cut right after it. Only a kill between those two
// calls leaves new bytes followed by old ones; any failure puts the old bytes back.
SaveResult SaveInPlace(const QByteArray& Path, const QByteArray& Bytes) {
  SaveResult R;
  R.Existed = true;
  const Descriptor F(::open(Path.constData(), O_RDWR | O_CLOEXEC));
  QByteArray Old;
  if (!F.Open() || !ReadRest(F.Get(), Old)) {
    R.Reason = SystemReason(errno);
    return R;
  }
  R.Opened = true;
  if (Bytes.size() > Old.size()) {
    const int Refused = ::posix_fallocate(F.Get(), 0, Bytes.size());
    if (Refused != 0) {
      (void)::ftruncate(F.Get(), Old.size());  // whatever room was taken goes again
      R.Reason = SystemReason(Refused);
      return R;
    }
  }
  if (Rewrite(F.Get(), Bytes)) {
    R.Ok = true;
    return R;
  }
  R.Reason = SystemReason(errno);
  if (!WriteAt(F.Get(), Old, 0) || ::ftruncate(F.Get(), Old.size()) != 0)
    R.Reason += QStringLiteral(" (the previous contents could not be put back: %1)").arg(SystemReason(errno));
  else if (Sync(F.Get()) != 0)
    R.Reason += QStringLiteral(" (the previous contents were put back, but the disk refused to flush them: %1)")
                    .arg(SystemReason(errno));
  return R;
}

// The temporary files beside a file: NAME.lusave-XXXXXX.
constexpr char TempTag[] = ".lusave-";
constexpr int TempRandomChars = 6;
constexpr char TempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QByteArray FolderOf(const QByteArray& Path) {
  const qsizetype Slash = Path.lastIndexOf('/');
  return Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Path.left(Slash);
}

QByteArray NameOf(const QByteArray& Path) { return Path.mid(Path.lastIndexOf('/') + 1); }

bool IsTemporaryOf(const QByteArray& Entry, const QByteArray& Name) {
  const QByteArray Prefix = Name + TempTag;
  if (Entry.size() != Prefix.size() + TempRandomChars || !Entry.startsWith(Prefix)) return false;
  for (qsizetype I = Prefix.size(); I < Entry.size(); ++I)
    if (!std::strchr(TempChars, Entry[I])) return false;
  return true;
}

// A save in progress holds a lock on its temporary file; one whose program was killed
// holds none, and goes.
void RemoveStaleTemporaries(const QByteArray& Path) {
  const QByteArray Folder = FolderOf(Path);
  DIR* D = ::opendir(Folder.constData());
  if (!D) return;
  while (const dirent* E = ::readdir(D)) {
    const QByteArray Entry(E->d_name);
    if (!IsTemporaryOf(Entry, NameOf(Path))) continue;
    const QByteArray Temp = Folder + '/' + Entry;
    const Descriptor F(::open(Temp.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat Opened {}, Named {};
    if (F.Open() && ::flock(F.Get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(F.Get(), &Opened) == 0 &&
        S_ISREG(Opened.st_mode) && ::lstat(Temp.constData(), &Named) == 0 && Named.st_dev == Opened.st_dev &&
        Named.st_ino == Opened.st_ino)
      ::unlink(Temp.constData());
  }
  ::closedir(D);
}

// A new temporary file beside Path, locked while the save lasts; -1 with errno set.
int CreateTemporary(const QByteArray& Path, mode_t Mode, QByteArray& Temp) {
  for (int Try = 0; Try < 100; ++Try) {
    Temp = Path + TempTag;
    for (int I = 0; I < TempRandomChars; ++I)
      Temp += TempChars[QRandomGenerator::global()->bounded(static_cast<int>(sizeof TempChars - 1))];
    const int Fd = ::open(Temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Fd >= 0) {
      ::flock(Fd, LOCK_EX);
      return Fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The replaced file's owner, group and mode on the new one (the owner first: a change of
// owner clears the set-user-ID bits).
bool TakeOwnerAndMode(int Fd, const struct stat& Old) {
  struct stat New {};
  if (::fstat(Fd, &New) != 0) return false;
  if ((New.st_uid != Old.st_uid || New.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
    return false;
  return ::fchmod(Fd, Old.st_mode & 07777) == 0;
}

// Where a save lands: the file a symbolic link leads to, even one that does not exist yet.
QString SavedPath(const QString& FileName) {
  QFileInfo Info(FileName);
  for (int Depth = 0; Depth < 128 && Info.isSymLink(); ++Depth) Info.setFile(Info.symLinkTarget());
  return Info.isSymLink() ? FileName : Info.filePath();
}

// Makes the rename itself last; the bytes are on the disk already, so a refusal here
// loses nothing (at worst the old file comes back after a crash).
void SyncFolder(const QByteArray& Folder) {
  const Descriptor F(::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (F.Open()) (void)::fsync(F.Get());
}

}  // namespace

InOutError::InOutError(const QString& Text) : std::runtime_error(Text.toStdString()) {}

TextReader::TextReader(const QString& FileName) : name_(FileName) {
  QString Error;
  if (!ReadFileWhole(FileName, data_, Error))
    throw InOutError(QStringLiteral("Cannot read %1: %2").arg(Shown(FileName), Error));
  data_ = BeforeEndOfFileMark(std::move(data_));
}

TextReader::TextReader(QByteArray Bytes, QString Name)
    : data_(BeforeEndOfFileMark(std::move(Bytes))), name_(std::move(Name)) {}

void TextReader::SkipLineEnd() {
  if (Eof()) return;
  if (data_[pos_] == '\r') {
    ++pos_;
    if (!Eof() && data_[pos_] == '\n') ++pos_;
  } else if (data_[pos_] == '\n') {
    ++pos_;
  }
  ++line_;
}

bool TextReader::SeekEof() {
  while (!Eof() && IsDelimiter(data_[pos_])) {
    if (IsLineEnd(data_[pos_])) SkipLineEnd();
    else ++pos_;
  }
  return Eof();
}

int32_t TextReader::ReadInt() {
  if (SeekEof()) return 0;
  const qsizetype start = pos_;
  while (!Eof() && !IsDelimiter(data_[pos_])) ++pos_;
  const QByteArray token = data_.mid(start, pos_ - start);

  // Decimal digits with an optional sign, within 32 bits.
  qsizetype i = 0;
  const bool negative = token[0] == '-';
  if (token[0] == '-' || token[0] == '+') i = 1;
  int64_t value = 0;
  bool ok = i < token.size();
  for (; ok && i < token.size(); ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') ok = false;
    else value = value * 10 + (c - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) ok = false;
  }
  if (negative) value = -value;
  if (!ok || value > std::numeric_limits<int32_t>::max())
    throw InOutError(QStringLiteral("Invalid numeric format in %1, line %2: \"%3\"")
                         .arg(Shown(name_))
                         .arg(line_)
                         .arg(QString::fromLatin1(token)));
  return static_cast<int32_t>(value);
}

QByteArray TextReader::ReadLine() {
  const qsizetype start = pos_;
  while (!Eof() && !IsLineEnd(data_[pos_])) ++pos_;
  QByteArray line = data_.mid(start, pos_ - start);
  SkipLineEnd();
  return line;
}

TextWriter& TextWriter::Num(int64_t N, int Width) {
  const QByteArray digits = QByteArray::number(static_cast<qlonglong>(N));
  if (digits.size() < Width) data_.append(QByteArray(Width - digits.size(), ' '));
  data_.append(digits);
  return *this;
}

TextWriter& TextWriter::Text(const QByteArray& Bytes) {
  data_.append(Bytes);
  return *this;
}

QList<QByteArray> SplitLines(const QByteArray& Text, bool* LastLineEnded) {
  if (LastLineEnded) {
    const QByteArray Kept = BeforeEndOfFileMark(Text);
    *LastLineEnded = Kept.isEmpty() || IsLineEnd(Kept.back());
  }
  TextReader R(Text, QString());
  QList<QByteArray> Lines;
  while (!R.Eof()) Lines.append(R.ReadLine());
  return Lines;
}

bool ReadFileWhole(const QString& FileName, QByteArray& Bytes, QString& Error) {
  QFile F(FileName);
  if (F.open(QIODevice::ReadOnly)) {
    Bytes = F.readAll();
    if (F.error() == QFileDevice::NoError) return true;
  }
  Error = F.errorString();
  return false;
}

SaveResult SaveWhole(const QString& FileName, const QByteArray& Bytes) {
  SaveResult R;
  const QByteArray Path = QFile::encodeName(SavedPath(FileName));
  struct stat Old {};
  if (::stat(Path.constData(), &Old) == 0) {
    R.Existed = true;
    if (!S_ISREG(Old.st_mode)) {
      R.Reason = S_ISDIR(Old.st_mode) ? SystemReason(EISDIR) : QStringLiteral("Not a regular file");
      return R;
    }
    // A file the user may not write is not replaced behind its back.
    if (::access(Path.constData(), W_OK) != 0) {
      R.Reason = SystemReason(errno);
      return R;
    }
  } else if (errno != ENOENT) {
    R.Reason = SystemReason(errno);
    return R;
  }

  RemoveStaleTemporaries(Path);
  QByteArray Temp;
  // Private until it has the old file's mode.
  const Descriptor F(CreateTemporary(Path, R.Existed ? 0600 : 0666, Temp));
  if (!F.Open()) {
    if (R.Existed) return SaveInPlace(Path, Bytes);
    R.Reason = SystemReason(errno);
    return R;
  }
  if (R.Existed && !TakeOwnerAndMode(F.Get(), Old)) {
    ::unlink(Temp.constData());
    return SaveInPlace(Path, Bytes);
  }
  R.Opened = true;
  // QSaveFile would not do: its commit renames the file even when the flush failed.
  if (!WriteAt(F.Get(), Bytes, 0) || Sync(F.Get()) != 0 || ::rename(Temp.constData(), Path.constData()) != 0) {
    R.Reason = SystemReason(errno);
    ::unlink(Temp.constData());
    return R;
  }
  SyncFolder(FolderOf(Path));
  R.Ok = true;
  return R;
}

SyncFunction SetSyncFunction(SyncFunction Function) { return std::exchange(Sync, Function ? Function : &FlushToDisk); }

void KeepRunningPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

bool WriteFileWhole(const QString& FileName, const QByteArray& Bytes, QString& Error) {
  const SaveResult R = SaveWhole(FileName, Bytes);
  if (!R.Ok) Error = R.Reason;
  return R.Ok;
}

void TextWriter::Commit(const QString& FileName) const {
  const SaveResult R = SaveWhole(FileName, data_);
  if (!R.Ok)
    throw InOutError((R.Opened || R.Existed ? QStringLiteral("Cannot write %1: %2") : QStringLiteral("Cannot create %1: %2"))
                         .arg(Shown(FileName), R.Reason));
}
