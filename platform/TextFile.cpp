#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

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

// Every byte handed to the system (the device is unbuffered: a short write is a refusal
// the next write names) and flushed.
bool WriteAll(QFileDevice& F, const QByteArray& Bytes, QString& Reason) {
  qsizetype Done = 0;
  while (Done < Bytes.size()) {
    const qint64 N = F.write(Bytes.constData() + Done, Bytes.size() - Done);
    if (N <= 0) {
      Reason = F.errorString();
      return false;
    }
    Done += static_cast<qsizetype>(N);
  }
  if (!F.flush()) {
    Reason = F.errorString();
    return false;
  }
  return true;
}

// From the start of an open file: Bytes and nothing after them, on the disk.
bool Rewrite(QFile& F, const QByteArray& Bytes, QString& Reason) {
  if (!F.seek(0) || !WriteAll(F, Bytes, Reason)) {
    if (Reason.isEmpty()) Reason = F.errorString();
    return false;
  }
  if (!F.resize(Bytes.size())) {
    Reason = F.errorString();
    return false;
  }
  if (::fsync(F.handle()) != 0) {
    Reason = SystemReason(errno);
    return false;
  }
  return true;
}

// The folder takes no temporary file: the file itself is rewritten, its old contents
// kept in memory to be put back when the new ones do not fit.
SaveResult SaveInPlace(const QString& FileName, const QByteArray& Bytes) {
  SaveResult R;
  QFile F(FileName);
  if (!F.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
    R.Reason = F.errorString();
    return R;
  }
  R.Opened = true;
  const QByteArray Old = F.readAll();
  if (F.error() != QFileDevice::NoError) {
    R.Reason = F.errorString();
    return R;
  }
  if (Rewrite(F, Bytes, R.Reason)) {
    R.Ok = true;
    return R;
  }
  F.unsetError();
  QString Lost;
  if (!Rewrite(F, Old, Lost))
    R.Reason += QStringLiteral(" (the previous contents could not be put back: %1)").arg(Lost);
  return R;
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

QList<QByteArray> SplitLines(const QByteArray& Text) {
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
  const QFileInfo Info(FileName);
  // A file the user may not write is not replaced behind its back.
  if (Info.isFile() && ::access(QFile::encodeName(FileName).constData(), W_OK) != 0) {
    R.Reason = SystemReason(errno);
    return R;
  }
  QSaveFile F(FileName);
  // Unbuffered: a write the system refuses fails here, not in a flush inside commit(),
  // which would still rename the cut file over the old one.
  if (!F.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (Info.isFile()) return SaveInPlace(FileName, Bytes);
    R.Reason = F.errorString();
    return R;
  }
  R.Opened = true;
  if (!WriteAll(F, Bytes, R.Reason)) {
    F.cancelWriting();
    return R;
  }
  if (!F.commit()) {
    R.Reason = F.errorString();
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

void TextWriter::Commit(const QString& FileName) const {
  const SaveResult R = SaveWhole(FileName, data_);
  if (!R.Ok)
    throw InOutError((R.Opened ? QStringLiteral("Cannot write %1: %2") : QStringLiteral("Cannot create %1: %2"))
                         .arg(Shown(FileName), R.Reason));
}
