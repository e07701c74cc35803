#pragma once
// Text and number helpers shared by the whole program: digit-string readers, the number
// parser of the include files, fixed-width hex and decimal formatting, window fitting.

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

int32_t DecStrToInt(const QString& S);
int32_t HexStrToInt(const QString& S);
int32_t BinStrToInt(const QString& S);
// 0..9, A..F or a..f.
bool IsHexDigit(QChar C);
// At least one character of Text is a hex digit.
bool HoldsHexDigit(const QString& Text);
// 0 for a digit, 1 for a letter A..Z / a..z, 2 for anything else.
int CharClass(QChar C);
// Radix from the text's form (suffix B, D, H; letters A..F inside: hex). False leaves Value untouched.
bool ParseNumber(const QString& S, int32_t& Value);

void WordToHexStr(uint16_t Value, uint16_t Width, QString& S);
void WordToDecStr(uint16_t Value, uint16_t Width, QString& S);
void IntToHexStr(int32_t Value, QString& S);
// Same, returning the text.
QString WordToHexStr(uint16_t Value, uint16_t Width);
QString WordToDecStr(uint16_t Value, uint16_t Width);
QString IntToHexStr(int32_t Value);

// The geometry a window of geometry G gets when fitted into a screen of size Screen.
QRect FitRectToScreen(const QRect& G, const QSize& Screen);
// Fits a window into its screen (the primary screen when it has none yet).
void FitControlToScreen(QWidget* Control);

// Size of the RAM area that the RAM file and the Excel export take.
uint16_t RamSize();
