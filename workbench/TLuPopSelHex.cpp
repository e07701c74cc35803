/*
 * Implements the hex keypad dialog and the free functions that check a digit, place the window and
 * open it. Execute resets the keypad for one call, places it on screen and runs the modal loop,
 * either with exec or with an installed runner. Button clicks and typed keys both go through
 * AppendDigit, CheckFull and CloseKeypad, which record the outcome in Accepted_ and Closed_. Once
 * Closed_ is set, every handler ignores further input until the next Execute clears it. The
 * entered text is read as hex only when the keypad was accepted.
 */
#include "workbench/TLuPopSelHex.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "links/LuText.h"

TLuPopSelHex* LuPopSelHex = nullptr;

namespace {

// Empty until SetKeypadRunner installs one, so by default Execute falls back to exec().
KeypadRunner runner;

// A speed button's standard size.
constexpr int ButtonW = 23;
constexpr int ButtonH = 22;

// Only upper-case letters count, so 'B' gives 11 but 'b' gives -1. Callers upper-case the
// character before asking.
int HexValue(QChar C) {
  const char16_t U = C.unicode();
  if (U >= u'0' && U <= u'9') return U - u'0';
  if (U >= u'A' && U <= u'F') return U - u'A' + 10;
  return -1;
}

// Only called with 0..15. For example, 9 gives '9' and 12 gives 'C'.
QChar DigitChar(int Index) { return QChar(Index < 10 ? u'0' + Index : u'A' + Index - 10); }

}  // namespace

// The check is digit by digit against MaxStr at the same position, not a numeric comparison.
// Example: Text "A", MaxStr "FF", Digit '7': the size 1 is below 2, and 7 <= 15, so the digit is
// allowed. With Text "AB" the size 2 reaches 2 and every digit is refused.
bool HexDigitAllowed(const QString& Text, const QString& MaxStr, QChar Digit) {
  const int D = HexValue(Digit);
  if (D < 0 || Text.size() >= MaxStr.size()) return false;
  return D <= HexValue(MaxStr[Text.size()].toUpper());
}

// The window is only shifted left or up, never right or down. Example: Screen (0,0,1920x1080),
// Form 108x177, At (1900,50) gives x = 1920 - 108 = 1812, and y stays 50.
QPoint KeypadPlace(const QPoint& At, const QSize& Form, const QRect& Screen) {
  QPoint P = At;
  if (P.x() + Form.width() > Screen.x() + Screen.width()) P.setX(Screen.x() + Screen.width() - Form.width());
  if (P.y() + Form.height() > Screen.y() + Screen.height())
    P.setY(Screen.y() + Screen.height() - Form.height());
  return P;
}

void SetKeypadRunner(KeypadRunner Runner) { runner = std::move(Runner); }

TLuPopSelHex::TLuPopSelHex(QWidget* Parent) : QDialog(Parent) {
  setObjectName("LuPopSelHex");
  setWindowTitle(QStringLiteral("Hex keypad"));  // until a view opens it with its own caption
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setModal(true);

  PBase = new QWidget(this);
  PBase->setObjectName("PBase");
  ENum = new QLineEdit(PBase);
  ENum->setObjectName("ENum");
  ENum->setAccessibleName(QStringLiteral("Value"));
  ENum->setContextMenuPolicy(Qt::NoContextMenu);
  // Every key press on the field is routed through eventFilter, so the text changes only by the
  // keypad's own rules.
  ENum->installEventFilter(this);
  PnlStatus = new QLabel(PBase);
  PnlStatus->setObjectName("PnlStatus");
  PnlStatus->hide();
  FormCreate();
}

void TLuPopSelHex::FormCreate() {
  // All 19 buttons are created here, but only the sixteen digits get a caption and a place in this
  // loop. For example, i = 6 lands in column 2, row 1, at (54, 55).
  for (int i = 0; i < KeyButtonCount; ++i) {
    auto* b = new QToolButton(PBase);
    b->setObjectName(QStringLiteral("KeyButton%1").arg(i));
    b->setFocusPolicy(Qt::NoFocus);  // typing always goes to the edit field
    if (i < 16) {
      b->setText(QString(DigitChar(i)));
      b->setGeometry(8 + (i % 4) * ButtonW, 33 + (i / 4) * ButtonH, ButtonW, ButtonH);
    }
    // For Enter, Clear and Cancel the text is still empty at this point, so their names are set
    // again after the captions below.
    b->setAccessibleName(b->text());
    connect(b, &QToolButton::clicked, this, [this, i] { KeyButtonClick(i); });
    KeyButtons[static_cast<size_t>(i)] = b;
  }
  const int enterTop = 33 + 4 * ButtonH;        // 121
  const int lowTop = enterTop + ButtonH + 4;    // 147
  KeyButtons[KeyEnter]->setGeometry(8, enterTop, 4 * ButtonW, ButtonH);
  KeyButtons[KeyClear]->setGeometry(8, lowTop, 2 * ButtonW, ButtonH);
  KeyButtons[KeyCancel]->setGeometry(8 + 2 * ButtonW, lowTop, 2 * ButtonW, ButtonH);
  KeyButtons[KeyEnter]->setText(QStringLiteral("Enter"));
  KeyButtons[KeyClear]->setText(QStringLiteral("Clear"));
  KeyButtons[KeyCancel]->setText(QStringLiteral("Cancel"));
  for (int i = KeyEnter; i < KeyButtonCount; ++i)
    KeyButtons[static_cast<size_t>(i)]->setAccessibleName(KeyButtons[static_cast<size_t>(i)]->text());

  // 8 + 92 + 8 = 108 wide.
  const QSize client(8 + 4 * ButtonW + 8, lowTop + ButtonH + 8);  // 108 x 177
  ENum->setGeometry(6, 6, 4 * ButtonW, 23);
  PnlStatus->setGeometry(0, client.height() - 19, client.width(), 19);
  PBase->setGeometry(0, 0, client.width(), client.height());
  setFixedSize(client);
}

bool TLuPopSelHex::Execute(int X, int Y, const QString& Caption, const QString& RangeText,
                           const QString& MaxStr, int32_t& Value) {
  KeyButtons[KeyEnter]->setText(QStringLiteral("Enter"));
  KeyButtons[KeyClear]->setText(QStringLiteral("Clear"));
  KeyButtons[KeyCancel]->setText(QStringLiteral("Cancel"));
  // MaxStr is upper-cased so that HexDigitAllowed can compare it with HexValue, which knows only
  // upper case.
  MaxStr_ = MaxStr.toUpper();

  QScreen* screen = QGuiApplication::screenAt(QPoint(X, Y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  // When no screen can be found, a huge area makes KeypadPlace leave the point as given.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
  move(KeypadPlace(QPoint(X, Y), frameGeometry().size(), area));

  // Both flags are reset on every call, because the handlers ignore all input once Closed_ is set.
  Accepted_ = false;
  Closed_ = false;
  ENum->clear();
  // A pasted text can be no longer than a typed one.
  ENum->setMaxLength(std::max<int>(1, static_cast<int>(MaxStr_.size())));
  setWindowTitle(Caption);
  PnlStatus->setText(RangeText);
  // The keyboard goes back to where it was (the cell just written, with its new value):
  // its window is made active again, which the window system does not always do for it.
  const QPointer<QWidget> Caller = QApplication::focusWidget();
  ENum->setFocus();

  if (runner)
    runner(*this);
  else
    exec();
  // Set here too in case the loop ended without CloseKeypad. The window is hidden in case a runner
  // left it showing.
  Closed_ = true;
  if (isVisible()) hide();
  if (Caller) Caller->activateWindow();

  // Enter on empty text does not accept, so an accepted text always holds at least one digit.
  if (Accepted_) Value = HexStrToInt(ENum->text());
  return Accepted_;
}

// Out-of-range indexes are ignored. CheckFull runs after every button; it does nothing after Clear
// (empty text) or after a close (Closed_ is set).
void TLuPopSelHex::KeyButtonClick(int Index) {
  if (Closed_ || Index < 0 || Index >= KeyButtonCount) return;
  if (Index == KeyCancel) {
    CloseKeypad(false);
  } else if (Index == KeyClear) {
    ENum->clear();
  } else if (Index == KeyEnter) {
    CloseKeypad(!ENum->text().isEmpty());
  } else {
    AppendDigit(DigitChar(Index));
  }
  CheckFull();
}

void TLuPopSelHex::ENumKeyPress(QChar Key) {
  if (Closed_) return;
  // Upper-casing lets a typed 'a' count as 'A'. Characters that are not hex digits fall through
  // and do nothing.
  Key = Key.toUpper();
  if (Key == u'\r') {
    CloseKeypad(!ENum->text().isEmpty());
  } else if (Key == u'\x1b') {
    CloseKeypad(false);
  } else if (Key == u'\b') {
    ENum->backspace();
  } else if (HexValue(Key) >= 0) {
    AppendDigit(Key);
    CheckFull();
  }
}

// A refused digit is dropped silently. end(false) puts the cursor after the new digit without
// selecting anything.
void TLuPopSelHex::AppendDigit(QChar Digit) {
  const QString text = ENum->text();
  if (!HexDigitAllowed(text, MaxStr_, Digit)) return;
  ENum->setText(text + Digit);
  ENum->end(false);
}

// Example: MaxStr "FF" and typing '1' then 'A' reaches length 2, so the value is accepted at once.
void TLuPopSelHex::CheckFull() {
  // A full-length number needs no Enter.
  if (Closed_) return;
  const QString text = ENum->text();
  if (!text.isEmpty() && text.size() == MaxStr_.size()) CloseKeypad(true);
}

void TLuPopSelHex::CloseKeypad(bool Accept) {
  Accepted_ = Accept;
  Closed_ = true;
  // Ends the exec loop. When a runner drives the keypad instead, the two flags still record the
  // outcome.
  QDialog::done(Accept ? QDialog::Accepted : QDialog::Rejected);
}

// Escape and the window's close button end up here. The guard keeps an already closed keypad from
// being closed a second time.
void TLuPopSelHex::reject() {
  if (!Closed_) CloseKeypad(false);
}

bool TLuPopSelHex::eventFilter(QObject* Watched, QEvent* Event) {
  // Returning true below for every key press keeps QLineEdit from handling any key itself.
  if (Watched != ENum || Event->type() != QEvent::KeyPress) return QDialog::eventFilter(Watched, Event);
  // Every key goes through the keypad's own rule; arrows, Delete, Home, End and the
  // shortcuts do nothing in the field.
  const auto* key = static_cast<QKeyEvent*>(Event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ENumKeyPress(u'\r');
      break;
    case Qt::Key_Escape:
      ENumKeyPress(u'\x1b');
      break;
    case Qt::Key_Backspace:
      ENumKeyPress(u'\b');
      break;
    default:
      // Control combinations are skipped, so Ctrl+V pastes nothing; the field also has no context
      // menu.
      if (key->text().size() == 1 && !(key->modifiers() & Qt::ControlModifier)) ENumKeyPress(key->text()[0]);
      break;
  }
  return true;
}

std::optional<int32_t> PopSelHex(const QPoint& At, const QString& Caption, const QString& RangeText,
                                 const QString& MaxStr) {
  // With an empty MaxStr no digit could ever be allowed, so no keypad is opened.
  if (!LuPopSelHex || MaxStr.isEmpty()) return std::nullopt;
  int32_t value = 0;
  if (!LuPopSelHex->Execute(At.x(), At.y(), Caption, RangeText, MaxStr, value)) return std::nullopt;
  return value;
}

std::optional<int32_t> PopSelHexBelow(const QWidget* Control, const QRect& Rect, const QString& Caption,
                                      const QString& RangeText, const QString& MaxStr) {
  if (!Control) return std::nullopt;
  // The point is one pixel below the rectangle's bottom-left corner, mapped to global coordinates.
  return PopSelHex(Control->mapToGlobal(Rect.bottomLeft() + QPoint(0, 1)), Caption, RangeText, MaxStr);
}
