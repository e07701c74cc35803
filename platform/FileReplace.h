#pragma once
// Replacing a file whole, and the entries the program makes beside it and can later prove
// its own. Every save goes through SaveWhole; the spreadsheet export makes and clears its
// work folders with the same marks.
//
// A name is resolved as the kernel resolves it when it opens it: one component at a time,
// relative to the folder that holds it (`..` after a linked folder leads where it does for
// any program). The file is then made, renamed, flushed and removed relative to that
// folder's descriptor, never through the name again.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <utility>

#include <sys/types.h>

// How a save ended.
struct SaveResult {
  bool Ok = false;
  bool Opened = false;   // False: the file could not be opened for writing; nothing was written
  bool Existed = false;  // the file was there before (it is rewritten, not created)
  QString Reason;        // the system's reason when not Ok
};

// Replaces the file FileName leads to with Bytes. Nothing replaces the old file unless
// every byte was written and flushed to the disk; the new file is given the old one's
// owner, group, extended attributes (its POSIX ACL and file capability among them) and
// mode once its bytes are written, as a write clears the set-ID bits and the capability.
// Where the folder refuses the temporary file (or one of those cannot be given to it), and
// where the file has more than one name, the file is rewritten in place, given its old
// contents back when that fails; what the write cleared is given back, and the save fails
// naming what could not be. An existing file that may not be written is refused. In a
// folder every user may write to with the sticky bit set (/tmp), a symbolic link or a file
// of a user who is neither this one nor the folder's owner is refused. When the disk
// refuses to flush the folder after the rename (or, where the folder may not be read, the
// file system that holds it), the new contents are in place but the save is reported
// failed (they may not last a power cut).
//
// The temporary file beside the file is NAME.lusave- and sixteen hex digits that the
// program computes from NAME and the temporary's inode (NAME cut short where the folder's
// name limit asks): one that a killed program of this user's left behind is removed at the
// next save of the same file, and only such a one (a user's NAME.lusave-backup stays).
SaveResult SaveWhole(const QString& FileName, const QByteArray& Bytes);
// SaveWhole; False with the reason in Error.
bool WriteFileWhole(const QString& FileName, const QByteArray& Bytes, QString& Error);

// What a save flushes to the disk before it counts as saved.
enum class Flush {
  FileData,    // the written file's bytes (fdatasync)
  Folder,      // the folder after the rename (fsync)
  FileSystem,  // the file system that holds a folder the user may not read (syncfs on the file)
};
// How a save flushes; 0 on success, else -1 with errno set. Tests put in one that fails.
// Returns the one it replaces.
using SyncFunction = int (*)(int Fd, Flush What);
SyncFunction SetSyncFunction(SyncFunction Sync);

// How a save gives a file an extended attribute (fsetxattr); tests put in one that refuses.
// Returns the one it replaces.
using AttributeFunction = int (*)(int Fd, const char* Name, const void* Value, size_t Size, int Flags);
AttributeFunction SetAttributeFunction(AttributeFunction Set);

// An open descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int Fd) : fd_(Fd) {}
  FileDescriptor(FileDescriptor&& Other) noexcept : fd_(std::exchange(Other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& Other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Entries (files or folders) that the program makes in a folder and can later tell from
// anyone else's. One is made under a passing name, Stem and six random characters, locked,
// and only then renamed to Stem and sixteen hex digits computed from Of, Kind and its own
// inode: a user's entry of a like name does not carry its own inode's code, and a copy of
// one has another inode. The lock tells a live one from one a killed program left.
struct EntryMark {
  QByteArray Stem;
  QByteArray Of;
  const char* Kind;
};
// A new entry in the folder Folder (a descriptor), locked and marked; not open with errno
// set on failure. Entry: its name. A file is opened for reading and writing.
FileDescriptor MakeMarkedEntry(int Folder, const EntryMark& Mark, bool IsFolder, mode_t Mode, QByteArray& Entry);
// Removes from Folder the marked entries that this user's killed programs left: this
// user's, held by no one, still under their marked name. A folder goes with what it holds.
void RemoveMarkedLeftovers(int Folder, const EntryMark& Mark, bool IsFolder);
// Removes the folder Entry of Folder, held open as Fd: everything in it, found and removed
// through Fd (never through a symbolic link), then the folder itself while the name still
// leads to it. False when something stays.
bool RemoveHeldFolder(int Folder, const QByteArray& Entry, int Fd);
