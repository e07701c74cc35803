#pragma once
// Numbers as the panels, grids and files show them: fixed point ("%f", two decimals unless
// told), "." whatever the locale. One function for all of them, so a figure reads the same
// on screen and in every file; an exact tie (1000.125) rounds away from zero, as "%f" does.

#include <QByteArray>
#include <QString>
#include <cstdint>

void AppendFixed(QByteArray& Out, double Value, int Decimals = 2);
void AppendInt(QByteArray& Out, int64_t Value);
QString FixedText(double Value);
