#include "measurement/FixedText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Value lies exactly half-way between two numbers of Decimals decimals: Value × 10^d has a
// fraction of exactly .5, which for a binary double means Value × 2^(d + 1) is an odd integer.
bool IsTie(double Value, int Decimals) {
  const double X = std::ldexp(Value, Decimals + 1);
  return std::isfinite(X) && X == std::trunc(X) && std::fmod(X, 2.0) != 0;
}

}  // namespace

void AppendFixed(QByteArray& Out, double Value, int Decimals) {
  // to_chars rounds an exact tie to even; one step away from zero makes it round outward.
  if (IsTie(Value, Decimals))
    Value = std::nextafter(Value, Value > 0 ? std::numeric_limits<double>::infinity()
                                            : -std::numeric_limits<double>::infinity());
  char Buf[400];
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::fixed, Decimals);
  if (R.ec != std::errc()) return;
  Out.append(Buf, static_cast<qsizetype>(R.ptr - Buf));
}

void AppendInt(QByteArray& Out, int64_t Value) {
  char Buf[24];
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, Value);
  Out.append(Buf, static_cast<qsizetype>(R.ptr - Buf));
}

QString FixedText(double Value) {
  QByteArray B;
  AppendFixed(B, Value);
  return QString::fromLatin1(B);
}
