#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <limits>
#include <utility>

namespace {

bool IsLineEnd(char C) { return C == '\r' || C == '\n'; }
bool IsDelimiter(char C) { return static_cast<unsigned char>(C) <= ' '; }

QString Shown(const QString& FileName) { return QDir::toNativeSeparators(FileName); }

}  // namespace

InOutError::InOutError(const QString& Text) : std::runtime_error(Text.toStdString()) {}

TextReader::TextReader(const QString& FileName) : name_(FileName) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    throw InOutError(QStringLiteral("Cannot open %1: %2").arg(Shown(FileName), F.errorString()));
  data_ = F.readAll();
  if (F.error() != QFileDevice::NoError)
    throw InOutError(QStringLiteral("Cannot read %1: %2").arg(Shown(FileName), F.errorString()));
}

TextReader::TextReader(QByteArray Bytes, QString Name) : data_(std::move(Bytes)), name_(std::move(Name)) {}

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

int32_t TextReader::ReadInt() {
  while (!Eof() && IsDelimiter(data_[pos_])) {
    if (IsLineEnd(data_[pos_])) SkipLineEnd();
    else ++pos_;
  }
  if (Eof()) return 0;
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

void TextWriter::Commit(const QString& FileName) const {
  QSaveFile F(FileName);
  if (!F.open(QIODevice::WriteOnly))
    throw InOutError(QStringLiteral("Cannot create %1: %2").arg(Shown(FileName), F.errorString()));
  if (F.write(data_) != data_.size()) {
    const QString why = F.errorString();
    F.cancelWriting();
    throw InOutError(QStringLiteral("Cannot write %1: %2").arg(Shown(FileName), why));
  }
  if (!F.commit())
    throw InOutError(QStringLiteral("Cannot write %1: %2").arg(Shown(FileName), F.errorString()));
}
