#include "platform/FileReplace.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString SystemReason(int Errno) { return QString::fromLocal8Bit(std::strerror(Errno)); }

int FlushToDisk(int Fd, Flush What) {
  switch (What) {
    case Flush::FileData:
      return ::fdatasync(Fd);
    case Flush::Folder:
      return ::fsync(Fd);
    case Flush::FileSystem:
      return ::syncfs(Fd);
  }
  errno = EINVAL;
  return -1;
}
SyncFunction Sync = &FlushToDisk;
AttributeFunction SetAttribute = &::fsetxattr;

// ---- Where a name leads ----

// The folder that holds the file a name leads to (a descriptor that only walks: O_PATH),
// and the file's name in it.
struct Place {
  FileDescriptor Folder;
  QByteArray Name;
  bool Exists = false;
  struct stat File {};
};

// A folder every user may write to, with the sticky bit (/tmp): there only an entry's owner
// and the folder's may rename or remove it, and anyone may plant one.
bool SharedFolder(const struct stat& Folder) { return (Folder.st_mode & S_ISVTX) && (Folder.st_mode & S_IWOTH); }

// Entry, in the folder Folder, is another user's plant: a shared folder, and the entry is
// neither this user's nor the folder owner's. (The kernel's own guards, fs.protected_symlinks
// and fs.protected_regular, draw the same line, when they are on.)
bool Planted(int Folder, const struct stat& Entry) {
  struct stat F {};
  return ::fstat(Folder, &F) == 0 && SharedFolder(F) && Entry.st_uid != ::geteuid() && Entry.st_uid != F.st_uid;
}

// Puts the components of Path before the ones still to walk. A path that ends in '/'
// names a folder: an empty component after its last one stands for that.
void WalkFirst(QList<QByteArray>& Todo, const QByteArray& Path) {
  QList<QByteArray> Parts;
  for (const QByteArray& Part : Path.split('/'))
    if (!Part.isEmpty()) Parts.append(Part);
  if (Path.endsWith('/')) Parts.append(QByteArray());
  Todo = Parts + Todo;
}

FileDescriptor OpenRoot() { return FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

QString Shown(const QByteArray& Name) { return QFile::decodeName(Name); }

// Resolves Path as the kernel does when it opens it: every component looked up in the
// folder the walk has reached, a symbolic link's text walked from the folder that holds
// the link. A last component that does not exist is where a new file goes. False with
// Errno set, or with Refusal when the walk meets another user's link, or ends at another
// user's file, in a shared folder.
bool Resolve(const QByteArray& Path, Place& P, int& Errno, QString& Refusal) {
  QList<QByteArray> Todo;
  WalkFirst(Todo, Path);
  if (Path.isEmpty() || Path.size() >= PATH_MAX) {
    Errno = Path.isEmpty() ? ENOENT : ENAMETOOLONG;
    return false;
  }
  FileDescriptor At = Path.startsWith('/') ? OpenRoot() : FileDescriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  int Links = 0;
  for (;;) {
    if (!At.Open()) {
      Errno = errno;
      return false;
    }
    if (Todo.isEmpty()) {  // the walk ended at a folder
      Errno = EISDIR;
      return false;
    }
    const QByteArray Part = Todo.takeFirst();
    if (Part.isEmpty()) continue;  // the end of a path that ended in '/'
    const bool Last = Todo.isEmpty();
    if (Part == "." || Part == "..") {
      if (Part == "..") At = FileDescriptor(::openat(At.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      continue;
    }
    // A last name that ends in '/' names a folder, whatever is there: no file is made or
    // written under it.
    if (Todo.size() == 1 && Todo.first().isEmpty()) {
      Errno = EISDIR;
      return false;
    }
    // A folder on the way is opened as a folder: an automounted file system (a network
    // share) is then mounted there, as for any other program; opened as an entry, it is not.
    constexpr int AsEntry = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor Entry(::openat(At.Get(), Part.constData(), AsEntry | (Last ? 0 : O_DIRECTORY)));
    if (!Last && !Entry.Open() && errno == ENOTDIR)  // a link, or no folder
      Entry = FileDescriptor(::openat(At.Get(), Part.constData(), AsEntry));
    struct stat St {};
    if (!Entry.Open() && errno == ENOENT && Last) {
      P.Folder = std::move(At);
      P.Name = Part;
      P.Exists = false;
      return true;
    }
    if (!Entry.Open() || ::fstat(Entry.Get(), &St) != 0) {
      Errno = errno;
      return false;
    }
    if (S_ISLNK(St.st_mode)) {
      if (Planted(At.Get(), St)) {
        Refusal = QStringLiteral("the symbolic link %1 belongs to another user, in a folder that all users may write "
                                 "to (like /tmp): it is not followed")
                      .arg(Shown(Part));
        return false;
      }
      if (++Links > 40) {
        Errno = ELOOP;
        return false;
      }
      QByteArray Target(PATH_MAX, '\0');
      const ssize_t N = ::readlinkat(Entry.Get(), "", Target.data(), static_cast<size_t>(Target.size()));
      if (N <= 0) {
        Errno = N == 0 ? ENOENT : errno;
        return false;
      }
      Target.truncate(N);
      if (Target.startsWith('/')) At = OpenRoot();
      WalkFirst(Todo, Target);
      continue;
    }
    if (!Last) {
      if (!S_ISDIR(St.st_mode)) {
        Errno = ENOTDIR;
        return false;
      }
      At = std::move(Entry);
      continue;
    }
    if (S_ISDIR(St.st_mode)) {
      Errno = EISDIR;
      return false;
    }
    if (Planted(At.Get(), St)) {
      Refusal = QStringLiteral("the file %1 belongs to another user, in a folder that all users may write to (like "
                               "/tmp): it is not written")
                    .arg(Shown(Part));
      return false;
    }
    P.Folder = std::move(At);
    P.Name = Part;
    P.Exists = true;
    P.File = St;
    return true;
  }
}

// The entry Name of a folder held as Folder, as a path the kernel walks through that very
// descriptor: for the calls that have no form relative to a folder (the attribute calls).
QByteArray ThroughFolder(int Folder, const QByteArray& Name) {
  return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(Folder) + '/' + Name;
}

// Name in Folder still leads (not followed, if a link) to the file Held was taken of.
bool NameLeadsTo(int Folder, const QByteArray& Name, const struct stat& Held) {
  struct stat Named {};
  return ::fstatat(Folder, Name.constData(), &Named, AT_SYMLINK_NOFOLLOW) == 0 && Named.st_dev == Held.st_dev &&
         Named.st_ino == Held.st_ino;
}

// ---- Bytes ----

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

// ---- Attributes ----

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

// The old file's extended attributes on the new one, its POSIX ACL (the attribute
// system.posix_acl_access) and file capability among them, and none that it had not: an
// ACL that the new file took from its folder's default ACL goes. The labels that the
// system gives every new file (security.*) stay as it gave them unless the old file had
// others. False when one cannot be read or given.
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
    if (SetAttribute(Fd, Name.constData(), OldValue.constData(), static_cast<size_t>(OldValue.size()), 0) != 0)
      return false;
  }
  return true;
}

// The replaced file's owner, group, extended attributes and mode on the new one, whose
// bytes are written (a write would clear the set-ID bits and the file capability): the
// owner first, as a change of owner clears them too; the mode last, as an ACL set carries
// mode bits. False when any of them cannot be given (the file is then rewritten in place).
bool TakeOwnerModeAndAttributes(int Fd, const QByteArray& OldPath, const struct stat& Old) {
  struct stat New {};
  if (::fstat(Fd, &New) != 0) return false;
  if ((New.st_uid != Old.st_uid || New.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
    return false;
  if (!TakeAttributes(OldPath, Fd) || ::fchmod(Fd, Old.st_mode & 07777) != 0 || ::fstat(Fd, &New) != 0) return false;
  return New.st_uid == Old.st_uid && New.st_gid == Old.st_gid && (New.st_mode & 07777) == (Old.st_mode & 07777);
}

constexpr char CapabilityAttribute[] = "security.capability";

// What a write to a file clears (the kernel's guard against a changed program keeping its
// privileges): the set-user-ID and set-group-ID bits and the file capability.
struct Privileges {
  mode_t Mode = 0;
  bool Capable = false;
  QByteArray Capability;
};

bool ReadPrivileges(int Fd, Privileges& P) {
  struct stat St {};
  if (::fstat(Fd, &St) != 0) return false;
  P.Mode = St.st_mode & 07777;
  P.Capable = ReadSized([&](char* B, size_t N) { return ::fgetxattr(Fd, CapabilityAttribute, B, N); }, P.Capability);
  return P.Capable || errno == ENODATA || errno == ENOTSUP;
}

// Gives the file back what the write cleared of Was; what could not be given back, and why.
QStringList GiveBackPrivileges(int Fd, const Privileges& Was) {
  QStringList Lost;
  Privileges Now;
  if (!ReadPrivileges(Fd, Now)) return {SystemReason(errno)};
  if (Was.Capable && (!Now.Capable || Now.Capability != Was.Capability) &&
      SetAttribute(Fd, CapabilityAttribute, Was.Capability.constData(), static_cast<size_t>(Was.Capability.size()),
                   0) != 0)
    Lost << QStringLiteral("its file capability (%1)").arg(SystemReason(errno));
  if (Now.Mode != Was.Mode) {
    const bool Changed = ::fchmod(Fd, Was.Mode) == 0;
    const int Error = errno;
    if (!ReadPrivileges(Fd, Now) || Now.Mode != Was.Mode) {
      QStringList Bits;
      if ((Was.Mode & S_ISUID) && !(Now.Mode & S_ISUID)) Bits << QStringLiteral("set-user-ID");
      if ((Was.Mode & S_ISGID) && !(Now.Mode & S_ISGID)) Bits << QStringLiteral("set-group-ID");
      const QString What = Bits.isEmpty() ? QStringLiteral("its mode %1").arg(Was.Mode, 4, 8, QLatin1Char('0'))
                                          : QStringLiteral("its %1 bit").arg(Bits.join(QStringLiteral(" and ")));
      Lost << QStringLiteral("%1 (%2)").arg(What, Changed ? QStringLiteral("not taken") : SystemReason(Error));
    }
  }
  return Lost;
}

// ---- In place ----

// The folder takes no temporary file, the old owner or an attribute cannot be given to
// one, or the file has more names than one: the file itself is rewritten, its old
// contents kept in memory. Room for the new bytes is taken first, so a full disk or a
// size limit refuses before a byte changes; the new bytes then go in with one write and
// the file is cut right after it. Only a kill between those two calls leaves new bytes
// followed by old ones; any failure puts the old bytes back. What the write cleared (the
// set-ID bits, the file capability) is given back.
SaveResult SaveInPlace(const Place& P, const QByteArray& Bytes) {
  SaveResult R;
  R.Existed = true;
  const FileDescriptor F(::openat(P.Folder.Get(), P.Name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  QByteArray Old;
  Privileges Was;
  struct stat Opened {};
  if (!F.Open() || ::fstat(F.Get(), &Opened) != 0 || !ReadPrivileges(F.Get(), Was) || !ReadRest(F.Get(), Old)) {
    R.Reason = SystemReason(errno);
    return R;
  }
  if (Opened.st_dev != P.File.st_dev || Opened.st_ino != P.File.st_ino) {
    R.Reason = QStringLiteral("the file was replaced while it was being saved");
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
  const bool Written = WriteAt(F.Get(), Bytes, 0) && ::ftruncate(F.Get(), Bytes.size()) == 0;
  const QStringList Lost = Written ? GiveBackPrivileges(F.Get(), Was) : QStringList();
  if (Written && Sync(F.Get(), Flush::FileData) == 0) {
    R.Ok = Lost.isEmpty();
    if (!R.Ok)
      R.Reason = QStringLiteral("the new contents are written, but the file lost %1").arg(Lost.join(QStringLiteral(", ")));
    return R;
  }
  R.Reason = SystemReason(errno);
  if (!WriteAt(F.Get(), Old, 0) || ::ftruncate(F.Get(), Old.size()) != 0) {
    R.Reason += QStringLiteral(" (the previous contents could not be put back: %1)").arg(SystemReason(errno));
    return R;
  }
  GiveBackPrivileges(F.Get(), Was);
  if (Sync(F.Get(), Flush::FileData) != 0)
    R.Reason += QStringLiteral(" (the previous contents were put back, but the disk refused to flush them, so they "
                               "may not be back after a power cut: %1)")
                    .arg(SystemReason(errno));
  return R;
}

// ---- Marked entries ----

constexpr int RandomChars = 6;
constexpr int CodeChars = 16;
constexpr char NameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The mark of the entry numbered Inode.
QByteArray MarkCode(const EntryMark& Mark, ino_t Inode) {
  uint64_t H = 14695981039346656037ull;  // FNV-1a, 64 bits
  const auto Take = [&H](unsigned char Byte) {
    H ^= Byte;
    H *= 1099511628211ull;
  };
  for (const char* C = Mark.Kind; *C; ++C) Take(static_cast<unsigned char>(*C));
  for (const char C : Mark.Of) Take(static_cast<unsigned char>(C));
  Take(0);
  const auto Number = static_cast<uint64_t>(Inode);
  for (int Shift = 0; Shift < 64; Shift += 8) Take(static_cast<unsigned char>(Number >> Shift));
  return QByteArray::number(static_cast<qulonglong>(H), 16).rightJustified(CodeChars, '0');
}

// Renames From to To in Folder unless To exists; False with errno set.
bool RenameNoReplace(int Folder, const QByteArray& From, const QByteArray& To) {
  if (::renameat2(Folder, From.constData(), Folder, To.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without that rename: a second link, then the first goes.
  if (::linkat(Folder, From.constData(), Folder, To.constData(), 0) != 0) return false;
  ::unlinkat(Folder, From.constData(), 0);
  return true;
}

// Everything inside the open folder Fd, found and removed through it. False when something stays.
bool RemoveContents(int Fd) {
  const int Listed = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  DIR* D = Listed >= 0 ? ::fdopendir(Listed) : nullptr;
  if (!D) {
    if (Listed >= 0) ::close(Listed);
    return false;
  }
  ::rewinddir(D);
  bool All = true;
  while (const dirent* E = ::readdir(D)) {
    const char* Name = E->d_name;
    if (std::strcmp(Name, ".") == 0 || std::strcmp(Name, "..") == 0) continue;
    struct stat St {};
    if (::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(St.st_mode)) {
      const FileDescriptor Sub(::openat(Fd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      All = Sub.Open() && RemoveContents(Sub.Get()) && ::unlinkat(Fd, Name, AT_REMOVEDIR) == 0 && All;
    } else {
      All = ::unlinkat(Fd, Name, 0) == 0 && All;
    }
  }
  ::closedir(D);
  return All;
}

// ---- The save's temporaries ----

constexpr char TempTag[] = ".lusave-";

// The marks of the temporaries beside the file Name in Folder: NAME.lusave-, NAME cut
// short (at a whole UTF-8 character) where the folder's limit on a name's length asks.
EntryMark TemporaryMark(int Folder, const QByteArray& Name) {
  long Max = ::fpathconf(Folder, _PC_NAME_MAX);
  if (Max <= 0) Max = NAME_MAX;
  qsizetype Kept = Name.size();
  const qsizetype Room = static_cast<qsizetype>(Max) - static_cast<qsizetype>(sizeof TempTag - 1) - CodeChars;
  if (Kept > Room) {
    Kept = qMax<qsizetype>(Room, 0);
    while (Kept > 0 && (static_cast<unsigned char>(Name[Kept]) & 0xC0) == 0x80) --Kept;
  }
  return {Name.left(Kept) + TempTag, Name, "Lu2957HID save temporary"};
}

// Makes the rename last: the folder flushed. A folder the user may not read cannot be
// opened to be flushed: the file system that holds it is, through the new file. Any other
// failure to open it leaves the flush unmade; False with errno set.
bool FlushFolder(int Folder, int File) {
  const FileDescriptor D(::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (D.Open()) return Sync(D.Get(), Flush::Folder) == 0;
  if (errno != EACCES) return false;
  return Sync(File, Flush::FileSystem) == 0;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& Other) noexcept {
  if (this != &Other) {
    FileDescriptor Gone(std::exchange(fd_, std::exchange(Other.fd_, -1)));
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    const int Error = errno;  // a close keeps the reason of what failed before it
    ::close(fd_);
    errno = Error;
  }
}

FileDescriptor MakeMarkedEntry(int Folder, const EntryMark& Mark, bool IsFolder, mode_t Mode, QByteArray& Entry) {
  for (int Try = 0; Try < 100; ++Try) {
    Entry = Mark.Stem;
    for (int I = 0; I < RandomChars; ++I)
      Entry += NameChars[QRandomGenerator::global()->bounded(static_cast<int>(sizeof NameChars - 1))];
    FileDescriptor Fd;
    if (IsFolder) {
      if (::mkdirat(Folder, Entry.constData(), Mode) != 0) {
        if (errno == EEXIST) continue;
        return {};
      }
      Fd = FileDescriptor(::openat(Folder, Entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!Fd.Open()) {
        if (errno == ENOENT) continue;  // taken away before it could be opened
        return {};
      }
    } else {
      Fd = FileDescriptor(::openat(Folder, Entry.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
      if (!Fd.Open()) {
        if (errno == EEXIST) continue;
        return {};
      }
    }
    // Locked before it is marked, so no one takes a live entry for a leftover.
    struct stat Opened {};
    if (::flock(Fd.Get(), LOCK_EX) != 0 || ::fstat(Fd.Get(), &Opened) != 0) {
      const int Error = errno;
      ::unlinkat(Folder, Entry.constData(), IsFolder ? AT_REMOVEDIR : 0);
      errno = Error;
      return {};
    }
    // Where the folder takes no second name for it, it keeps its first: a kill then leaves
    // an entry the program will not take for its own, never one it removes wrongly.
    const QByteArray Marked = Mark.Stem + MarkCode(Mark, Opened.st_ino);
    if (RenameNoReplace(Folder, Entry, Marked)) Entry = Marked;
    // The name must still lead to the entry held (nothing took it away in between).
    if (NameLeadsTo(Folder, Entry, Opened)) return Fd;
  }
  errno = EEXIST;
  return {};
}

void RemoveMarkedLeftovers(int Folder, const EntryMark& Mark, bool IsFolder) {
  const int Listed = ::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* D = Listed >= 0 ? ::fdopendir(Listed) : nullptr;
  if (!D) {
    if (Listed >= 0) ::close(Listed);
    return;  // a folder the user may not read: nothing found
  }
  while (const dirent* E = ::readdir(D)) {
    const QByteArray Entry(E->d_name);
    if (Entry.size() != Mark.Stem.size() + CodeChars || !Entry.startsWith(Mark.Stem)) continue;
    const FileDescriptor F(::openat(Folder, Entry.constData(),
                                    (IsFolder ? O_DIRECTORY : 0) | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat Opened {};
    // Locked first, then checked: this user's, of its kind, bearing the mark its own number
    // gives, and still under that name.
    if (!F.Open() || ::flock(F.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(F.Get(), &Opened) != 0 ||
        Opened.st_uid != ::geteuid() || (IsFolder ? !S_ISDIR(Opened.st_mode) : !S_ISREG(Opened.st_mode)) ||
        Entry != Mark.Stem + MarkCode(Mark, Opened.st_ino) || !NameLeadsTo(Folder, Entry, Opened))
      continue;
    if (IsFolder) RemoveHeldFolder(Folder, Entry, F.Get());
    else ::unlinkat(Folder, Entry.constData(), 0);
  }
  ::closedir(D);
}

bool RemoveHeldFolder(int Folder, const QByteArray& Entry, int Fd) {
  struct stat Held {};
  return RemoveContents(Fd) && ::fstat(Fd, &Held) == 0 && NameLeadsTo(Folder, Entry, Held) &&
         ::unlinkat(Folder, Entry.constData(), AT_REMOVEDIR) == 0;
}

SaveResult SaveWhole(const QString& FileName, const QByteArray& Bytes) {
  SaveResult R;
  Place P;
  int Errno = 0;
  QString Refusal;
  if (!Resolve(QFile::encodeName(FileName), P, Errno, Refusal)) {
    R.Existed = !Refusal.isEmpty() || Errno == EISDIR;  // something is there: a link, a file, a folder
    R.Reason = Refusal.isEmpty() ? SystemReason(Errno) : Refusal;
    return R;
  }
  const int Folder = P.Folder.Get();
  if (P.Exists) {
    R.Existed = true;
    if (!S_ISREG(P.File.st_mode)) {
      R.Reason = QStringLiteral("Not a regular file");
      return R;
    }
    // A file the user may not write is not replaced behind its back.
    if (::faccessat(Folder, P.Name.constData(), W_OK, 0) != 0) {
      R.Reason = SystemReason(errno);
      return R;
    }
  }

  const EntryMark Mark = TemporaryMark(Folder, P.Name);
  RemoveMarkedLeftovers(Folder, Mark, false);
  // Every name of a file with more than one must see the new contents.
  if (P.Exists && P.File.st_nlink > 1) return SaveInPlace(P, Bytes);
  QByteArray Temp;
  // Private until it has the old file's mode.
  const FileDescriptor F = MakeMarkedEntry(Folder, Mark, false, P.Exists ? 0600 : 0666, Temp);
  if (!F.Open()) {
    if (P.Exists) return SaveInPlace(P, Bytes);
    R.Reason = SystemReason(errno);
    return R;
  }
  R.Opened = true;
  const auto Fail = [&] {
    R.Reason = SystemReason(errno);
    ::unlinkat(Folder, Temp.constData(), 0);
    return R;
  };
  // QSaveFile would not do: its commit renames the file even when the flush failed.
  if (!WriteAt(F.Get(), Bytes, 0)) return Fail();
  if (P.Exists && !TakeOwnerModeAndAttributes(F.Get(), ThroughFolder(Folder, P.Name), P.File)) {
    ::unlinkat(Folder, Temp.constData(), 0);
    return SaveInPlace(P, Bytes);
  }
  if (Sync(F.Get(), Flush::FileData) != 0 || ::renameat(Folder, Temp.constData(), Folder, P.Name.constData()) != 0)
    return Fail();
  // The new contents are in place; a folder not flushed may still lose the rename in a
  // power cut, and that is a failure like any other refused flush.
  if (!FlushFolder(Folder, F.Get())) {
    R.Reason = SystemReason(errno) + QStringLiteral(" (the new contents are written, but the folder could not be "
                                                    "flushed to the disk, so they may not last a power cut)");
    return R;
  }
  R.Ok = true;
  return R;
}

bool WriteFileWhole(const QString& FileName, const QByteArray& Bytes, QString& Error) {
  const SaveResult R = SaveWhole(FileName, Bytes);
  if (!R.Ok) Error = R.Reason;
  return R.Ok;
}

SyncFunction SetSyncFunction(SyncFunction Function) { return std::exchange(Sync, Function ? Function : &FlushToDisk); }

AttributeFunction SetAttributeFunction(AttributeFunction Function) {
  return std::exchange(SetAttribute, Function ? Function : &::fsetxattr);
}
