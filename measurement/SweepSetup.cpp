/*
 * Turns the sweep window's edit texts into point and step-row counts and numbers, cuts the point
 * count at the temperature limit, and builds the calibrator's range-lockout command list. Count
 * parsers fall back to defaults instead of failing; only ReadFloat throws.
 */
#include "measurement/SweepSetup.h"

#include <climits>
#include <cmath>

ConvertError::ConvertError(const QString& Text) : std::runtime_error(Text.toStdString()) {}

int LeadingWholeNumber(const QString& Text) {
  qsizetype i = 0;
  while (i < Text.size() && Text[i] == u' ') ++i;
  long long n = 0;
  for (; i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
    n = n * 10 + (Text[i].unicode() - u'0');
    // Checked after each digit, so a long digit run returns INT_MAX before n can overflow.
    if (n > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(n);
}

double ReadFloat(const QString& Text) {
  bool ok = false;
  // QString::toDouble reads the C form: "." as separator, no grouping.
  const double v = Text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v))
    throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return v;
}

int TempCountOf(const QString& Text) {
  const int n = LeadingWholeNumber(Text);
  if (n == 0) return 1;
  return n > MaxTempPoints ? MaxTempPoints : n;
}

int CutTempCount(int Count, double Start, double Interval, bool& Checked) {
  int n = Count;
  // Tests one point past Count; points cut are those whose Start + (n−1)·Interval exceeds 150.
  // Count 7, Start 100, Interval 10: 180 > 150 sets Checked, then n stops at 6 (150).
  Checked = (static_cast<double>(n) + 1) * Interval + Start > MaxPointTemp;
  if (Checked)
    while (n >= 1 && (static_cast<double>(n) - 1) * Interval + Start > MaxPointTemp) --n;
  return n;
}

int StepRowsOf(const QString& Text) {
  const int n = LeadingWholeNumber(Text);
  return n == 0 || n > MaxStepRows ? DefaultStepRows : n;
}

QStringList LockoutCommands(bool Lockout3V, bool Lockout330mV) {
  const QString off = QStringLiteral("RANGELCK OFF"), on = QStringLiteral("RANGELCK ON"),
                zero = QStringLiteral("OUT 0 V ,0 Hz");
  // Range lock is switched on while the output sits at the chosen level, and then the output
  // returns to zero.
  if (Lockout3V) return {QStringLiteral("STBY"), off, QStringLiteral("OUT 600 mV ,0 Hz "), on, zero};
  if (Lockout330mV) return {QStringLiteral("STBY"), off, QStringLiteral("OUT 100 mV ,0 Hz "), on, zero};
  return {QStringLiteral("STBY"), off};
}
