/*
 * Converts text to and from code page 950 through iconv, opening and closing one converter per
 * call. ToCp950 falls back to the UTF-8 bytes when iconv is missing or fails. DecodeCp950 keeps
 * each undecodable byte as Latin-1 and resumes after it. ToCp950Keeping reuses the bytes that were
 * read while they still decode to the text.
 */
#include "platform/Cp950.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

QByteArray ToCp950(const QString& Text) {
  const QByteArray Utf8 = Text.toUtf8();
  if (Utf8.isEmpty()) return {};
  iconv_t Cd = iconv_open("CP950//TRANSLIT", "UTF-8");
  if (Cd == reinterpret_cast<iconv_t>(-1)) return Utf8;
  // Every UTF-8 sequence becomes at most two bytes.
  std::vector<char> Out(static_cast<size_t>(Utf8.size()) * 2 + 8);
  char* In = const_cast<char*>(Utf8.constData());
  size_t InLeft = static_cast<size_t>(Utf8.size());
  char* OutPtr = Out.data();
  size_t OutLeft = Out.size();
  const size_t Rc = iconv(Cd, &In, &InLeft, &OutPtr, &OutLeft);
  iconv_close(Cd);
  // Any iconv failure, such as a character with no mapping, returns the whole text as UTF-8 rather
  // than a partial conversion.
  if (Rc == static_cast<size_t>(-1)) return Utf8;
  return QByteArray(Out.data(), static_cast<qsizetype>(Out.size() - OutLeft));
}

QString DecodeCp950(const QByteArray& Bytes) {
  iconv_t Cd = iconv_open("UTF-8", "CP950");
  if (Cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(Bytes);
  std::vector<char> Out(static_cast<size_t>(Bytes.size()) * 3 + 16);
  char* In = const_cast<char*>(Bytes.constData());
  size_t InLeft = static_cast<size_t>(Bytes.size());
  char* OutPtr = Out.data();
  size_t OutLeft = Out.size();
  while (InLeft > 0) {
    if (iconv(Cd, &In, &InLeft, &OutPtr, &OutLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: 3 bytes per input byte suffice
    // A byte that is no CP950 character: keep it as Latin-1 and go on.
    const QByteArray Kept = QString(QChar(static_cast<uchar>(*In))).toUtf8();
    if (static_cast<size_t>(Kept.size()) > OutLeft) break;
    memcpy(OutPtr, Kept.constData(), static_cast<size_t>(Kept.size()));
    OutPtr += Kept.size();
    OutLeft -= static_cast<size_t>(Kept.size());
    ++In;
    --InLeft;
  }
  iconv_close(Cd);
  return QString::fromUtf8(Out.data(), static_cast<qsizetype>(OutPtr - Out.data()));
}


QByteArray ToCp950Keeping(const QString& Text, const QByteArray& Read) {
  return !Read.isEmpty() && DecodeCp950(Read) == Text ? Read : ToCp950(Text);
}
