/*
 * Reads and writes whole text files held in memory. TextReader loads the bytes and cuts them at
 * the end-of-file mark, then hands out integers and lines while counting lines for its error
 * messages. TextWriter collects bytes and Commit writes them in one go through SaveWhole. Failures
 * are thrown as InOutError, naming the file with native separators.
 */
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <limits>
#include <utility>

namespace {

bool IsLineEnd(char C) { return C == '\r' || C == '\n'; }
// Every byte up to the space counts as a delimiter, so tabs, line ends and other control
// characters all separate numbers.
bool IsDelimiter(char C) { return static_cast<unsigned char>(C) <= ' '; }

QString Shown(const QString& FileName) { return QDir::toNativeSeparators(FileName); }

// Drops the end-of-file mark and everything after it; bytes without the mark are returned whole.
QByteArray BeforeEndOfFileMark(QByteArray Bytes) {
  const qsizetype Mark = Bytes.indexOf(EndOfFileMark);
  if (Mark >= 0) Bytes.truncate(Mark);
  return Bytes;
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

// Takes CR, LF or CRLF as one line end; the line count rises on every call that is not at end of
// data.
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

// Skips delimiters, then takes the whole next token; returns 0 when only delimiters remain.
int32_t TextReader::ReadInt() {
  if (SeekEof()) return 0;
  const qsizetype start = pos_;
  while (!Eof() && !IsDelimiter(data_[pos_])) ++pos_;
  const QByteArray token = data_.mid(start, pos_ - start);

  // Decimal digits with an optional sign, within 32 bits.
  qsizetype i = 0;
  // token is never empty here, because SeekEof stopped on a non-delimiter.
  const bool negative = token[0] == '-';
  if (token[0] == '-' || token[0] == '+') i = 1;
  int64_t value = 0;
  bool ok = i < token.size();
  for (; ok && i < token.size(); ++i) {
    const char c = token[i];
    if (c < '0' || c > '9') ok = false;
    else value = value * 10 + (c - '0');
    // The accumulator may reach 2^31 so that -2147483648 parses, while +2147483648 fails the range
    // check below; the bound also keeps long digit strings from overflowing 64 bits.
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

// Pads on the left with spaces up to Width; a longer number is written whole.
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

// LastLineEnded is judged on the text before the end-of-file mark, and empty text counts as ended.
// A final line without a line end is still returned.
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

// With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending the
// process.
void KeepRunningPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

void TextWriter::Commit(const QString& FileName) const {
  const SaveResult R = SaveWhole(FileName, data_);
  // The message says "create" only when the file neither existed nor was opened, and "write"
  // otherwise.
  if (!R.Ok)
    throw InOutError((R.Opened || R.Existed ? QStringLiteral("Cannot write %1: %2") : QStringLiteral("Cannot create %1: %2"))
                         .arg(Shown(FileName), R.Reason));
}
