// The hex keypad: digit limit, automatic acceptance, Enter/Escape/Clear/Cancel, typed keys
// through the edit field, placement on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <memory>
#include <optional>

#include "workbench/TLuPopSelHex.h"

namespace {

// One step on the open keypad: a button (index) or a typed character.
struct Step {
  // Button is an index into KeyButtons; below zero, the step types Key into the edit field
  // instead.
  int Button = -1;
  QChar Key;
};
Step Click(int Index) { return {Index, QChar()}; }
Step Type(char16_t C) { return {-1, QChar(C)}; }

// Each test gets a new keypad; TearDown clears the runner because the runners capture the test's
// locals by reference and must not outlive them.
class HexKeypad : public ::testing::Test {
 protected:
  void SetUp() override { keypad = std::make_unique<TLuPopSelHex>(); }
  void TearDown() override { SetKeypadRunner(nullptr); }

  // Runs Execute with the steps as the person's input; the value starts at 0x77.
  std::optional<int32_t> Run(const QString& MaxStr, const std::vector<Step>& Steps) {
    // The runner plays the steps in order, clicking the indexed button or passing the character to
    // ENumKeyPress, and captures Steps by reference, so it is valid only during this Run.
    SetKeypadRunner([&](TLuPopSelHex& K) {
      for (const Step& S : Steps) {
        if (S.Button >= 0) K.KeyButtons[static_cast<size_t>(S.Button)]->click();
        else K.ENumKeyPress(S.Key);
      }
    });
    // 0x77 marks the caller's value, so a refused call can be checked for leaving it unchanged.
    int32_t value = 0x77;
    const bool ok = keypad->Execute(10, 10, "Caption", "range", MaxStr, value);
    if (!ok) {
      EXPECT_EQ(value, 0x77) << "a keypad without a value leaves the caller's value";
      return std::nullopt;
    }
    return value;
  }

  std::unique_ptr<TLuPopSelHex> keypad;
};

TEST_F(HexKeypad, EntryAndClosing) {
  struct Case {
    const char* What;
    QString MaxStr;
    std::vector<Step> Steps;
    std::optional<int32_t> Result;
  };
  // With "3FF" as the limit, the first digit may not exceed 3, so both 4s are refused; 3, F, F
  // then fills the three digits and accepts 0x3FF. With "FF", the 1 and 2 fill both digits and
  // accept 0x12, so the later 3 and Enter change nothing.
  const Case cases[] = {
      {"full length accepts without Enter", "FF", {Click(3), Click(0xC)}, 0x3C},
      {"Enter takes a short number", "FF", {Type(u'3'), Type(u'\r')}, 3},
      {"Escape gives nothing", "FF", {Type(u'3'), Type(u'\x1b')}, std::nullopt},
      {"Enter button", "FFFF", {Type(u'1'), Type(u'2'), Type(u'3'), Click(KeyEnter)}, 0x123},
      {"Clear then Enter gives nothing", "FFFF", {Click(1), Click(KeyClear), Click(KeyEnter)}, std::nullopt},
      {"Enter on nothing gives nothing", "FF", {Type(u'\r')}, std::nullopt},
      {"Cancel gives nothing", "FFFF", {Click(5), Click(KeyCancel)}, std::nullopt},
      {"lower case is upper case, others dropped", "FFFF",
       {Type(u'a'), Type(u'g'), Type(u' '), Type(u'+'), Type(u'\r')}, 0xA},
      {"digit limit: a first 4 is refused under 3FF", "3FF",
       {Type(u'4'), Click(4), Type(u'3'), Click(0xF), Type(u'F')}, 0x3FF},
      {"refused digits leave it empty", "3FF", {Click(4), Click(KeyEnter)}, std::nullopt},
      {"Backspace deletes the last digit", "FFFF", {Type(u'1'), Type(u'2'), Type(u'\b'), Type(u'3'), Type(u'\r')}, 0x13},
      {"nothing after closing counts", "FF", {Click(1), Click(2), Click(3), Type(u'\r')}, 0x12},
  };
  // SCOPED_TRACE names the failing case in the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Run(c.MaxStr, c.Steps), c.Result);
  }
}

TEST_F(HexKeypad, EachCallStartsEmptyWithItsCaptionAndRange) {
  // Leaves a typed digit behind, so the next call must show an empty field.
  Run("FF", {Type(u'1')});  // left unanswered: closes without a value
  QString caption, range, text;
  bool statusShown = true;
  // The runner only observes and never closes the keypad, so Execute returns false and value keeps
  // its 5.
  SetKeypadRunner([&](TLuPopSelHex& K) {
    caption = K.windowTitle();
    range = K.PnlStatus->text();
    statusShown = K.PnlStatus->isVisibleTo(&K);
    text = K.ENum->text();
    EXPECT_FALSE(K.Accepted());
  });
  int32_t value = 5;
  EXPECT_FALSE(keypad->Execute(0, 0, "Ram029=3F", "00~FF", "FF", value));
  EXPECT_EQ(caption, "Ram029=3F");
  EXPECT_EQ(range, "00~FF");
  EXPECT_FALSE(statusShown);
  EXPECT_EQ(text, "");
  EXPECT_EQ(value, 5);
}

TEST_F(HexKeypad, KeysThroughTheEditField) {
  // What the edit field gets from the keyboard: typed hex digits under the rule, no caret
  // movement, no paste shortcut.
  QString shown;
  SetKeypadRunner([&](TLuPopSelHex& K) {
    auto press = [&](int Key, const QString& Text, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
      QKeyEvent e(QEvent::KeyPress, Key, Mods, Text);
      QApplication::sendEvent(K.ENum, &e);
    };
    press(Qt::Key_A, "a");
    press(Qt::Key_1, "1");
    press(Qt::Key_Left, "");
    press(Qt::Key_Home, "");
    // Had Home or Left moved the caret, the following 2 would land before "A1", and a paste would
    // add text, so "A12" rules out both.
    press(Qt::Key_V, "\x16", Qt::ControlModifier);
    press(Qt::Key_2, "2");
    shown = K.ENum->text();
    press(Qt::Key_Return, "\r");
  });
  int32_t value = 0;
  EXPECT_TRUE(keypad->Execute(0, 0, "c", "0000~FFFF", "FFFF", value));
  EXPECT_EQ(shown, "A12");
  EXPECT_EQ(value, 0xA12);
}

// Digit buttons are 23 by 22 pixels, four to a row, from (8, 33); 0xB is row 2, column 3, so its
// corner is (8 + 69, 33 + 44) = (77, 77).
TEST(HexKeypadLayout, ButtonsAndSize) {
  TLuPopSelHex k;
  EXPECT_EQ(k.size(), QSize(108, 177));
  EXPECT_EQ(k.KeyButtons[0]->geometry(), QRect(8, 33, 23, 22));
  EXPECT_EQ(k.KeyButtons[0xB]->text(), "B");
  EXPECT_EQ(k.KeyButtons[0xB]->geometry().topLeft(), QPoint(8 + 3 * 23, 33 + 2 * 22));
  EXPECT_EQ(k.KeyButtons[KeyEnter]->geometry(), QRect(8, 121, 92, 22));
  EXPECT_EQ(k.KeyButtons[KeyClear]->geometry(), QRect(8, 147, 46, 22));
  EXPECT_EQ(k.KeyButtons[KeyCancel]->geometry(), QRect(54, 147, 46, 22));
  EXPECT_EQ(k.ENum->geometry(), QRect(6, 6, 92, 23));
}

// A keypad that would cross an edge is pushed back inside: 1250 + 110 passes 1280, giving 1280 -
// 110 = 1170; 1000 + 200 passes 1024, giving 824. On the second screen, 2500 + 110 passes 2560,
// giving 2450.
TEST(HexKeypadLayout, PlacedWhollyOnTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  const QSize form(110, 200);
  EXPECT_EQ(KeypadPlace({100, 100}, form, screen), QPoint(100, 100));
  EXPECT_EQ(KeypadPlace({1250, 100}, form, screen), QPoint(1170, 100));
  EXPECT_EQ(KeypadPlace({100, 1000}, form, screen), QPoint(100, 824));
  EXPECT_EQ(KeypadPlace({1279, 1023}, form, screen), QPoint(1170, 824));
  // A second screen to the right of the first.
  EXPECT_EQ(KeypadPlace({2500, 10}, form, QRect(1280, 0, 1280, 1024)), QPoint(2450, 10));
}

TEST(HexKeypadApi, NoKeypadGivesNoValue) {
  // The global keypad is restored afterwards so later tests still find it.
  TLuPopSelHex* saved = LuPopSelHex;
  LuPopSelHex = nullptr;
  EXPECT_EQ(PopSelHex({0, 0}, "c", "00~FF", "FF"), std::nullopt);
  LuPopSelHex = saved;
}

}  // namespace
