#pragma once
// Line-oriented text files as the settings and set-up files use them: numbers read as
// blank-separated tokens across line ends, whole lines read as text, right-aligned
// fixed-width fields written. Every failure raises InOutError; a file is written whole
// or not at all.
//
// Every file the program reads is split into lines here, and every file it saves goes
// through SaveWhole (platform/FileReplace).

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <stdexcept>

#include "platform/FileReplace.h"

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
