/*
 * Two helpers for the step-table formats: HexDigitsOf keeps only the hex-digit bytes in their
 * order, and AcmText prints a voltage with up to 15 significant digits and an upper-case, unpadded
 * exponent.
 */
#include "workbench/StepTables.h"

#include "links/LuText.h"

QString HexDigitsOf(const QByteArray& Bytes) {
  QString digits;
  for (char c : Bytes)
    if (IsHexDigit(QChar::fromLatin1(c))) digits.append(QChar::fromLatin1(c));
  return digits;
}

QString AcmText(double Value) {
  QString text = QString::number(Value, 'g', 15);
  // 1e-05 is written 1E-5.
  const qsizetype e = text.indexOf(u'e');
  if (e >= 0) {
    const QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    text = mantissa + u'E' + QString::number(exponent);
  }
  return text;
}
