#pragma once
// The hex keypad: a small modal tool window in which one hex number is entered by its
// buttons or by typing. The RAM view and the register view open it beside a cell or panel.

#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TLuPopSelHex;

// Indexes of KeyButtons past the sixteen digits.
inline constexpr int KeyEnter = 16;
inline constexpr int KeyClear = 17;
inline constexpr int KeyCancel = 18;
inline constexpr int KeyButtonCount = 19;

// Whether Digit (an upper-case hex digit) may be appended to Text: Text is shorter than
// MaxStr and the digit does not exceed MaxStr's digit at the position it would take.
bool HexDigitAllowed(const QString& Text, const QString& MaxStr, QChar Digit);

// The keypad's top-left corner for a request at At: moved left or up so that a window of
// size Form lies wholly on Screen.
QPoint KeypadPlace(const QPoint& At, const QSize& Form, const QRect& Screen);

// How Execute runs the modal loop. The default shows the keypad with QDialog::exec. A test
// installs a runner that clicks or types on the prepared keypad (KeyButtonClick,
// ENumKeyPress) and returns; nullptr restores the default.
using KeypadRunner = std::function<void(TLuPopSelHex& Keypad)>;
void SetKeypadRunner(KeypadRunner Runner);

class TLuPopSelHex : public QDialog {
  Q_OBJECT
 public:
  explicit TLuPopSelHex(QWidget* Parent = nullptr);

  // Shows the keypad modally with its top-left corner at the global point (X, Y). True when
  // a value was accepted; only then Value := the entered text read as hex.
  bool Execute(int X, int Y, const QString& Caption, const QString& RangeText, const QString& MaxStr,
               int32_t& Value);

  // Handlers (public so a keypad runner can drive them). Key is a typed character:
  // '\r' Enter, '\x1b' Escape, '\b' Backspace.
  void KeyButtonClick(int Index);
  void ENumKeyPress(QChar Key);

  bool Accepted() const { return Accepted_; }
  // True once the keypad closed in the current call.
  bool Closed() const { return Closed_; }

  QWidget* PBase = nullptr;
  QLineEdit* ENum = nullptr;
  QLabel* PnlStatus = nullptr;
  std::array<QToolButton*, KeyButtonCount> KeyButtons{};

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void reject() override;

 private:
  void FormCreate();
  void AppendDigit(QChar Digit);
  void CheckFull();
  void CloseKeypad(bool Accept);

  QString MaxStr_;
  bool Accepted_ = false;
  bool Closed_ = false;
};

extern TLuPopSelHex* LuPopSelHex;

// Opens LuPopSelHex with its top-left corner at the global point At; the chosen value, or
// nothing when it closed without one (or does not exist). RangeText and MaxStr as the
// callers pass them: "00~FF"/"FF", "000~FFF"/"FFF", "0000~FFFF"/"FFFF".
std::optional<int32_t> PopSelHex(const QPoint& At, const QString& Caption, const QString& RangeText,
                                 const QString& MaxStr);
// The same with the keypad's top-left corner at the bottom-left corner of Rect, given in
// Control's coordinates (a cell's rectangle in a grid's viewport, or Control->rect()).
std::optional<int32_t> PopSelHexBelow(const QWidget* Control, const QRect& Rect, const QString& Caption,
                                      const QString& RangeText, const QString& MaxStr);
