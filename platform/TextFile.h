#pragma once
// Line-oriented text files as the settings and set-up files use them: numbers read as
// blank-separated tokens across line ends, whole lines read as text, right-aligned
// fixed-width fields written. Every failure raises InOutError; a file is written whole
// or not at all.
//
// Every file the program reads is split into lines here, and every file it saves goes
// through SaveWhole.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <stdexcept>

struct stat;

class InOutError : public std::runtime_error {
 public:
  explicit InOutError(const QString& Text);
};

// Ctrl-Z, the end-of-file mark of the files' home platform: reading stops there.
inline constexpr char EndOfFileMark = 0x1A;

// The whole file is read when it is opened; reading then works on the bytes before the
// first Ctrl-Z. A line ends at CR LF, LF or a lone CR.
class TextReader {
 public:
  // Throws when the file cannot be opened or read.
  explicit TextReader(const QString& FileName);
  // Reads from bytes in memory; Name only labels errors.
  TextReader(QByteArray Bytes, QString Name);

  bool Eof() const { return pos_ >= data_.size(); }
  // The next whole number: blanks and line ends before it are skipped; 0 when the file
  // ends first. A token that is no 32-bit decimal number throws.
  int32_t ReadInt();
  // The rest of the current line, without its line end (CR LF, LF or CR); the next read
  // starts on the following line. Empty at the end of the file.
  QByteArray ReadLine();
  // Skips the rest of the current line and its line end.
  void ReadLn() { ReadLine(); }
  // Skips blanks and line ends; True when the file ends there (no number follows).
  bool SeekEof();

 private:
  void SkipLineEnd();

  QByteArray data_;
  QString name_;
  qsizetype pos_ = 0;
  int line_ = 1;
};

// The lines of Text as TextReader reads them; a line end at the very end starts no
// further line, and an empty text has none. LastLineEnded: False when the last line has
// no line end (the text may be cut off inside it).
QList<QByteArray> SplitLines(const QByteArray& Text, bool* LastLineEnded = nullptr);

// The whole of a file's bytes; False with the system's reason in Error.
bool ReadFileWhole(const QString& FileName, QByteArray& Bytes, QString& Error);

// How a save ended.
struct SaveResult {
  bool Ok = false;
  bool Opened = false;   // False: the file could not be opened for writing; nothing was written
  bool Existed = false;  // the file was there before (it is rewritten, not created)
  QString Reason;        // the system's reason when not Ok
};

// Replaces FileName with Bytes. Nothing replaces the old file unless every byte was
// written and flushed to the disk; the new file keeps the old one's owner, group, mode,
// POSIX ACL and extended attributes. Where the folder refuses the temporary file (or the
// owner, the ACL or an attribute cannot be given to it), an existing file is rewritten in
// place and given its old contents back when that fails. An existing file that may not be
// written is refused. A symbolic link is followed. When the disk refuses to flush the
// folder after the rename, the new contents are in place but the save is reported failed
// (they may not last a power cut).
//
// The temporary file beside the file is NAME.lusave- and sixteen hex digits that the
// program computes from NAME and the file's inode: one that a killed program left behind
// is removed at the next save of the same file, and only such a one (a user's
// NAME.lusave-backup stays).
SaveResult SaveWhole(const QString& FileName, const QByteArray& Bytes);
// SaveWhole; False with the reason in Error.
bool WriteFileWhole(const QString& FileName, const QByteArray& Bytes, QString& Error);

// How a written file, and then its folder, is flushed to the disk before it counts as
// saved (fdatasync for a file, fsync for a folder); 0 on success, else -1 with errno set.
// Tests put in one that fails. Returns the one it replaces.
using SyncFunction = int (*)(int Fd);
SyncFunction SetSyncFunction(SyncFunction Sync);

// The name Path still leads (a last symbolic link not followed) to the file that Held was
// taken of: nothing replaced it since it was opened.
bool NameLeadsTo(const QByteArray& Path, const struct stat& Held);

// Run once at the start of every program: a write past the file-size limit (ulimit -f)
// then fails with EFBIG and is reported like a full disk, instead of ending the program.
void KeepRunningPastFileSizeLimit();

// Collects the text in memory; Commit writes it in one go.
class TextWriter {
 public:
  // N right-aligned in Width characters, padded with blanks (a longer number in full).
  TextWriter& Num(int64_t N, int Width = 0);
  TextWriter& Text(const QByteArray& Bytes);
  TextWriter& EndLine() { return Text(QByteArrayLiteral("\r\n")); }
  const QByteArray& Bytes() const { return data_; }
  // Replaces FileName with the text; the old file stays when anything fails. Throws then.
  void Commit(const QString& FileName) const;

 private:
  QByteArray data_;
};
