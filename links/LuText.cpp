/*
 * Converts digit strings to 32-bit integers and numbers to padded upper-case hex or decimal text,
 * and clips window geometry to a screen. ParseNumber picks the radix from the text's shape and
 * hands the digits to one of three right-to-left readers, which return 0 on any stray character.
 */
#include "links/LuText.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Value of C as a digit of Radix, or -1.
int DigitOf(QChar C, int Radix) {
  const char16_t U = C.unicode();
  int D = -1;
  if (U >= u'0' && U <= u'9') D = U - u'0';
  else if (U >= u'A' && U <= u'F') D = U - u'A' + 10;
  else if (U >= u'a' && U <= u'f') D = U - u'a' + 10;
  // A digit beyond the radix is invalid, so '2' in binary returns -1.
  return D < Radix ? D : -1;
}

// Reads S from its last character to its first; all arithmetic wraps at 32 bits.
int32_t ReadDigits(const QString& S, int Radix) {
  uint32_t Sum = 0, Weight = 1;
  for (qsizetype I = S.size() - 1; I >= 0; --I) {
    const int D = DigitOf(S[I], Radix);
    // One bad character makes the whole result 0; an empty text also gives 0.
    if (D < 0) return 0;
    // Wraps unsigned: hex '100000000' reads as 0, 'FFFFFFFF' as -1.
    Sum += static_cast<uint32_t>(D) * Weight;
    Weight *= static_cast<uint32_t>(Radix);
  }
  return static_cast<int32_t>(Sum);
}

QString PadLeft(QString S, uint16_t Width) {
  if (S.size() < Width) S.prepend(QString(Width - S.size(), u'0'));
  return S;
}

bool IsDigit(QChar C) { return C.unicode() >= u'0' && C.unicode() <= u'9'; }

}  // namespace

int32_t DecStrToInt(const QString& S) {
  uint32_t Sum = 0, Weight = 1;
  for (qsizetype I = S.size() - 1; I >= 0; --I) {
    const QChar C = S[I];
    if (IsDigit(C)) {
      Sum += static_cast<uint32_t>(C.unicode() - u'0') * Weight;
      Weight *= 10u;
    } else if (I == 0 && (C == u'-' || C == u'+')) {
      if (C == u'-') Sum = 0u - Sum;
    } else {
      return 0;
    }
  }
  return static_cast<int32_t>(Sum);
}

int32_t HexStrToInt(const QString& S) { return ReadDigits(S, 16); }

int32_t BinStrToInt(const QString& S) { return ReadDigits(S, 2); }

bool IsHexDigit(QChar C) { return DigitOf(C, 16) >= 0; }

bool HoldsHexDigit(const QString& Text) { return std::any_of(Text.begin(), Text.end(), IsHexDigit); }

int CharClass(QChar C) {
  const char16_t U = C.unicode();
  if (U >= u'0' && U <= u'9') return 0;
  if ((U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z')) return 1;
  return 2;
}

bool ParseNumber(const QString& S, int32_t& Value) {
  const qsizetype L = S.size();
  if (L == 0) return false;
  bool Bin = false, Dec = false, Hex = false, Suffix = false;
  // P is 1-based: a first non-digit must be a sign, a middle one a hex letter, and the last one a
  // B, D or H suffix.
  for (qsizetype P = 1; P <= L; ++P) {
    const QChar C = S[P - 1];
    if (IsDigit(C)) continue;
    if (P == 1) {
      if (C != u'-' && C != u'+') return false;
      Dec = true;
    } else if (P < L) {
      if (DigitOf(C, 16) < 10) return false;
      Hex = true;
    } else {
      Suffix = true;
      const char16_t U = C.toUpper().unicode();
      if (U == u'B') Bin = true;
      else if (U == u'D') Dec = true;
      else if (U == u'H') Hex = true;
      else return false;
    }
  }
  // More than one radix fails: '1AD' returns false, while '-5D' marks decimal twice and gives -5.
  if (int(Bin) + int(Dec) + int(Hex) > 1) return false;
  // Only the suffix is cut: '12H' reads '12' as hex, 18.
  const QString Digits = Suffix ? S.left(L - 1) : S;
  if (Bin) {
    Value = BinStrToInt(Digits);  // a digit other than 0 and 1 reads the whole text as 0
  } else if (Hex) {
    Value = HexStrToInt(Digits);
  } else {
    Value = DecStrToInt(Digits);
  }
  return true;
}

QString WordToHexStr(uint16_t Value, uint16_t Width) {
  // Width is a minimum: 0x1234 at width 2 stays '1234'.
  return PadLeft(QString::number(Value, 16).toUpper(), Width);
}

QString WordToDecStr(uint16_t Value, uint16_t Width) {
  return PadLeft(QString::number(Value), Width);
}

QString IntToHexStr(int32_t Value) {
  // -1 shows as 'FFFFFFFF'.
  return QString::number(static_cast<uint32_t>(Value), 16).toUpper();
}

void WordToHexStr(uint16_t Value, uint16_t Width, QString& S) { S = WordToHexStr(Value, Width); }
void WordToDecStr(uint16_t Value, uint16_t Width, QString& S) { S = WordToDecStr(Value, Width); }
void IntToHexStr(int32_t Value, QString& S) { S = IntToHexStr(Value); }

QRect FitRectToScreen(const QRect& G, const QSize& Screen) {
  const int Sw = Screen.width(), Sh = Screen.height();
  int W = G.width(), H = G.height(), X = G.x(), Y = G.y();
  if (W > Sw) W = Sw;
  if (H > Sh) H = Sh;
  // On a screen 1920 wide, X 2000 with width 400 becomes 1520, and X 1910 becomes 1900, leaving 20
  // pixels visible.
  if (X > Sw) X = Sw - W;
  else if (X > Sw - 20) X = Sw - 20;
  if (Y > Sh) Y = Sh - H;
  else if (Y > Sh - 20) Y = Sh - 20;
  return QRect(X, Y, W, H);
}

void FitControlToScreen(QWidget* Control) {
  if (!Control) return;
  QScreen* Screen = Control->screen();
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QRect Fitted = FitRectToScreen(Control->geometry(), Screen->geometry().size());
  // Set only on a change, so a window that already fits is not moved.
  if (Fitted != Control->geometry()) Control->setGeometry(Fitted);
}

uint16_t RamSize() { return 512; }
