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
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A file's data with fdatasync; a folder (its entries: a rename) with fsync.
int FlushToDisk(int Fd) {
  struct stat St {};
  return ::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode) ? ::fsync(Fd) : ::fdatasync(Fd);
}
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
    R.Reason += QStringLiteral(" (the previous contents were put back, but the disk refused to flush them, so they "
                               "may not be back after a power cut: %1)")
                    .arg(SystemReason(errno));
  return R;
}

// The temporary files beside a file. One is made as NAME.lusave-XXXXXX (six random
// characters), locked, and only then renamed to NAME.lusave-CCCCCCCCCCCCCCCC: sixteen hex
// digits computed from NAME and the number of the file itself (its inode). That name is
// the program's mark: a user's file of a like name (NAME.lusave-backup) does not carry
// its own inode's code, and a copy of a leftover has another inode. Only a file so marked,
// locked by nobody, is ever taken for a leftover; it is locked before it is marked, so a
// live save's temporary never is.
constexpr char TempTag[] = ".lusave-";
constexpr int TempRandomChars = 6;
constexpr int TempCodeChars = 16;
constexpr char TempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QByteArray FolderOf(const QByteArray& Path) {
  const qsizetype Slash = Path.lastIndexOf('/');
  return Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Path.left(Slash);
}

QByteArray NameOf(const QByteArray& Path) { return Path.mid(Path.lastIndexOf('/') + 1); }

// The mark of the temporary file numbered Inode that stands beside the file Name.
QByteArray TempCode(const QByteArray& Name, ino_t Inode) {
  uint64_t H = 14695981039346656037ull;  // FNV-1a, 64 bits
  const auto Take = [&H](unsigned char Byte) {
    H ^= Byte;
    H *= 1099511628211ull;
  };
  for (const char C : QByteArrayLiteral("Lu2957HID save temporary")) Take(static_cast<unsigned char>(C));
  for (const char C : Name) Take(static_cast<unsigned char>(C));
  Take(0);
  const auto Number = static_cast<uint64_t>(Inode);
  for (int Shift = 0; Shift < 64; Shift += 8) Take(static_cast<unsigned char>(Number >> Shift));
  return QByteArray::number(static_cast<qulonglong>(H), 16).rightJustified(TempCodeChars, '0');
}

QByteArray MarkedTemporary(const QByteArray& Path, ino_t Inode) { return Path + TempTag + TempCode(NameOf(Path), Inode); }


// Entry names the file Opened and bears the mark that file's number gives.
bool IsMarkedTemporaryOf(const QByteArray& Entry, const QByteArray& Name, const struct stat& Opened) {
  return Entry == Name + TempTag + TempCode(Name, Opened.st_ino);
}

// A save in progress holds a lock on its temporary file; one whose program was killed
// holds none, and goes, when it bears the program's mark.
void RemoveStaleTemporaries(const QByteArray& Path) {
  const QByteArray Folder = FolderOf(Path);
  const QByteArray Prefix = NameOf(Path) + TempTag;
  DIR* D = ::opendir(Folder.constData());
  if (!D) return;
  while (const dirent* E = ::readdir(D)) {
    const QByteArray Entry(E->d_name);
    if (Entry.size() != Prefix.size() + TempCodeChars || !Entry.startsWith(Prefix)) continue;
    const QByteArray Temp = Folder + '/' + Entry;
    const Descriptor F(::open(Temp.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat Opened {};
    // Locked first, then checked: a file that the name still leads to and that no one holds.
    if (F.Open() && ::flock(F.Get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(F.Get(), &Opened) == 0 &&
        S_ISREG(Opened.st_mode) && IsMarkedTemporaryOf(Entry, NameOf(Path), Opened) && NameLeadsTo(Temp, Opened))
      ::unlink(Temp.constData());
  }
  ::closedir(D);
}

// Renames From to To unless To exists; False with errno set.
bool RenameNoReplace(const QByteArray& From, const QByteArray& To) {
  if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without that rename: a second link, then the first goes.
  if (::link(From.constData(), To.constData()) != 0) return false;
  ::unlink(From.constData());
  return true;
}

// A new temporary file beside Path, locked while the save lasts and then marked as the
// program's; -1 with errno set. Where the folder takes no second name for it (no renaming
// in place, no links), it keeps its first: a kill then leaves a file the program will not
// take for its own, never one it removes wrongly.
int CreateTemporary(const QByteArray& Path, mode_t Mode, QByteArray& Temp) {
  for (int Try = 0; Try < 100; ++Try) {
    Temp = Path + TempTag;
    for (int I = 0; I < TempRandomChars; ++I)
      Temp += TempChars[QRandomGenerator::global()->bounded(static_cast<int>(sizeof TempChars - 1))];
    const int Fd = ::open(Temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Fd < 0) {
      if (errno != EEXIST) return -1;
      continue;
    }
    struct stat Opened {};
    if (::flock(Fd, LOCK_EX) != 0 || ::fstat(Fd, &Opened) != 0) {
      const int Error = errno;
      ::unlink(Temp.constData());
      ::close(Fd);
      errno = Error;
      return -1;
    }
    const QByteArray Marked = MarkedTemporary(Path, Opened.st_ino);
    if (RenameNoReplace(Temp, Marked)) Temp = Marked;
    // The name must still lead to the file held (nothing took it away in between).
    if (NameLeadsTo(Temp, Opened)) return Fd;
    ::close(Fd);
  }
  errno = EEXIST;
  return -1;
}

// The whole answer of a call that first tells the size it needs (the extended-attribute
// calls); False with errno set.
template <typename Call>
bool ReadSized(Call Ask, QByteArray& Out) {
  for (int Try = 0; Try < 8; ++Try) {
    const ssize_t Size = Ask(nullptr, 0);
    if (Size < 0) return false;
    Out.resize(Size);
    if (Size == 0) return true;
    const ssize_t Got = Ask(Out.data(), static_cast<size_t>(Size));
    if (Got >= 0) {
      Out.resize(Got);
      return true;
    }
    if (errno != ERANGE) return false;  // it grew in between: ask again
  }
  errno = ERANGE;
  return false;
}

// The names in a list of extended attributes (each ended by a zero byte); a file system
// without them has none.
bool AttributeNames(bool Listed, const QByteArray& List, QList<QByteArray>& Names) {
  if (!Listed && errno != ENOTSUP) return false;
  Names.clear();
  if (Listed)
    for (const QByteArray& N : List.split('\0'))
      if (!N.isEmpty()) Names.append(N);
  return true;
}

// The old file's extended attributes on the new one, its POSIX ACL among them (the
// attribute system.posix_acl_access), and none that it had not: an ACL that the new file
// took from its folder's default ACL goes. The labels that the system gives every new
// file (security.*) stay as it gave them unless the old file had others. False when one
// cannot be read or given.
bool TakeAttributes(const QByteArray& OldPath, int Fd) {
  QByteArray OldList, NewList;
  QList<QByteArray> OldNames, NewNames;
  const char* const Old = OldPath.constData();
  if (!AttributeNames(ReadSized([&](char* B, size_t N) { return ::llistxattr(Old, B, N); }, OldList), OldList,
                      OldNames) ||
      !AttributeNames(ReadSized([&](char* B, size_t N) { return ::flistxattr(Fd, B, N); }, NewList), NewList,
                      NewNames))
    return false;
  for (const QByteArray& Name : NewNames)
    if (!OldNames.contains(Name) && !Name.startsWith("security.") && ::fremovexattr(Fd, Name.constData()) != 0 &&
        errno != ENODATA)
      return false;
  for (const QByteArray& Name : OldNames) {
    QByteArray OldValue, NewValue;
    if (!ReadSized([&](char* B, size_t N) { return ::lgetxattr(Old, Name.constData(), B, N); }, OldValue)) {
      if (errno == ENODATA) continue;  // gone meanwhile
      return false;
    }
    if (ReadSized([&](char* B, size_t N) { return ::fgetxattr(Fd, Name.constData(), B, N); }, NewValue) &&
        NewValue == OldValue)
      continue;
    if (::fsetxattr(Fd, Name.constData(), OldValue.constData(), static_cast<size_t>(OldValue.size()), 0) != 0)
      return false;
  }
  return true;
}

// The replaced file's owner, group, extended attributes (its ACL) and mode on the new one:
// the owner first, as a change of owner clears the set-user-ID bits and a file
// capability; the mode last, as an ACL set carries mode bits. False when any of them
// cannot be given (the file is then rewritten in place, where it keeps them all).
bool TakeOwnerModeAndAttributes(int Fd, const QByteArray& OldPath, const struct stat& Old) {
  struct stat New {};
  if (::fstat(Fd, &New) != 0) return false;
  if ((New.st_uid != Old.st_uid || New.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
    return false;
  if (!TakeAttributes(OldPath, Fd) || ::fchmod(Fd, Old.st_mode & 07777) != 0 || ::fstat(Fd, &New) != 0) return false;
  return New.st_uid == Old.st_uid && New.st_gid == Old.st_gid && (New.st_mode & 07777) == (Old.st_mode & 07777);
}

// Where a save lands: the file a symbolic link leads to, even one that does not exist yet.
QString SavedPath(const QString& FileName) {
  QFileInfo Info(FileName);
  for (int Depth = 0; Depth < 128 && Info.isSymLink(); ++Depth) Info.setFile(Info.symLinkTarget());
  return Info.isSymLink() ? FileName : Info.filePath();
}

// Makes the rename itself last, through the same flush as the file's bytes; False with
// errno set when the disk refuses. A folder the user may not read cannot be opened to be
// flushed: the rename stands, as the system keeps it.
bool SyncFolder(const QByteArray& Folder) {
  const Descriptor F(::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return !F.Open() || Sync(F.Get()) == 0;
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
  if (R.Existed && !TakeOwnerModeAndAttributes(F.Get(), Path, Old)) {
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
  // The new contents are in place; a folder the disk would not flush may still lose the
  // rename in a power cut, and that is a failure like any other refused flush.
  if (!SyncFolder(FolderOf(Path))) {
    R.Reason = SystemReason(errno) + QStringLiteral(" (the new contents are written, but the disk refused to flush "
                                                    "the folder, so they may not last a power cut)");
    return R;
  }
  R.Ok = true;
  return R;
}

bool NameLeadsTo(const QByteArray& Path, const struct stat& Held) {
  struct stat Named {};
  return ::lstat(Path.constData(), &Named) == 0 && Named.st_dev == Held.st_dev && Named.st_ino == Held.st_ino;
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
