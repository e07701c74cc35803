#pragma once
// What the sweep window makes of its edits: the point table, the step-row count, the
// calibrator's range lockout. No widgets here.

#include <QString>
#include <QStringList>
#include <stdexcept>

// Most temperature points the result tables hold.
inline constexpr int MaxTempPoints = 30;
// No point above this is offered, in °C.
inline constexpr double MaxPointTemp = 150.0;
inline constexpr int MaxStepRows = 10000;
// Step rows when the step-count edit holds none or too many.
inline constexpr int DefaultStepRows = 48;

// A text that does not read as a number.
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const QString& Text);
};

// The whole number formed by the decimal digits at the start of Text (leading blanks
// skipped); 0 when there is none. Saturates instead of overflowing.
int LeadingWholeNumber(const QString& Text);
// A number with "." as the decimal separator, blanks around it allowed. Throws ConvertError.
double ReadFloat(const QString& Text);

// The number of points for the count typed: 0 (or none) becomes 1, more than the tables
// hold becomes MaxTempPoints.
int TempCountOf(const QString& Text);
// Count with the points above 150 °C cut from the end. Checked: the count was checked
// against the limit, and the edit is to show it again.
int CutTempCount(int Count, double Start, double Interval, bool& Checked);
// The step rows for the step-count text: 0, no number or more than MaxStepRows give
// DefaultStepRows.
int StepRowsOf(const QString& Text);

// The texts "ENTER" sends to the calibrator, each then followed by a CR.
QStringList LockoutCommands(bool Lockout3V, bool Lockout330mV);
