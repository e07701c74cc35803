// What the keyboard alone reaches: the RAM view's keypad, marks, hints and menu on the
// current cell, Tab and Escape out of its grid and of the register view's grids, the
// register view's page buttons, the ADC block in the order of its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include "links/Board.h"
#include "tests/common/TestSupport.h"
#include "tests/workbench/ProgramFixture.h"
#include "tests/workbench/RamViewFixture.h"
#include "workbench/TADCForm.h"
#include "workbench/TLu_Reg2.h"

namespace {

using RamKeyboardTest = RamViewTest;

void Press(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
  QKeyEvent Ev(QEvent::KeyPress, Key, Mods, Text);
  QApplication::sendEvent(W, &Ev);
}

TEST_F(RamKeyboardTest, KeypadMarksAndHintsActOnTheCurrentCellNotTheLastPress) {
  SimBoard& b = ConnectSpecial();
  form->RAMBANKClick(1);
  SetImageByte(0x112, 0x5A);
  form->RAMDataUpdate(true);
  PressOn(1, 1);
  // From the pressed cell to (3, 2) by the arrows, then F2 as a double-click would.
  Press(form->SGD, Qt::Key_Right);
  Press(form->SGD, Qt::Key_Right);
  Press(form->SGD, Qt::Key_Down);
  ASSERT_EQ(form->CurrentCell(), QPoint(3, 2));
  QString caption;
  SetKeypadRunner([&](TLuPopSelHex& K) {
    caption = K.windowTitle();
    K.KeyButtonClick(7);
    K.KeyButtonClick(15);
  });
  Press(form->SGD, Qt::Key_F2);
  EXPECT_EQ(caption, "Ram0112=5A");
  EXPECT_EQ(b.Firmware.Memory[0x112], 0x7F);
  EXPECT_EQ(form->CellText(3, 2), "7F");

  form->SetMarkClick();
  EXPECT_TRUE(form->Marks.MarkFlags[0x112]);
  EXPECT_FALSE(form->Marks.MarkFlags[0x100]);
  form->Marks.HintFlags[0x112] = form->Marks.HintFlags[0x100] = true;
  form->Marks.HintTexts[0x112] = form->Marks.HintTexts[0x100] = "x";
  form->ResetHint1Click();
  EXPECT_FALSE(form->Marks.HintFlags[0x112]);
  EXPECT_TRUE(form->Marks.HintFlags[0x100]);

  // A mouse press makes its cell current, so a double-click still acts where it pressed.
  PressOn(5, 5);
  EXPECT_EQ(form->CurrentCell(), QPoint(5, 5));
}

// The menu opens named as the view, on its first item ("Set Mark").
TEST_F(RamKeyboardTest, TheMenuKeyAndShiftF10OpenTheMenu) {
  for (const auto& [Key, Mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
    SCOPED_TRACE(Key);
    ASSERT_FALSE(form->PopupMenu1->isVisible());
    Press(form->SGD, Key, Mods);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    ASSERT_TRUE(form->PopupMenu1->activeAction());
    EXPECT_EQ(form->PopupMenu1->activeAction()->objectName(), "SetMark");
    EXPECT_EQ(form->PopupMenu1->accessibleName(), form->windowTitle());
    form->PopupMenu1->hide();
  }
}

TEST_F(RamKeyboardTest, TabMovesFromCellToCellAndLeavesPastTheLastOne) {
  form->activateWindow();
  form->SGD->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(form->focusWidget(), form->SGD);
  // From the end of a row to the start of the next, inside the grid.
  SelectCell(16, 3);
  Press(form->SGD, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(form->CurrentCell(), QPoint(1, 4));
  EXPECT_EQ(form->focusWidget(), form->SGD);
  SelectCell(15, 16);
  Press(form->SGD, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(form->CurrentCell(), QPoint(16, 16));
  EXPECT_EQ(form->focusWidget(), form->SGD);
  Press(form->SGD, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_NE(form->focusWidget(), form->SGD);

  form->SGD->setFocus();
  SelectCell(1, 1);
  Press(form->SGD, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(form->focusWidget(), form->SGD);
}

TEST_F(RamKeyboardTest, EscapeLeavesTheGridAtOnceAndCtrlHomeAndEndReachItsEnds) {
  form->activateWindow();
  form->SGD->setFocus();
  QApplication::processEvents();
  SelectCell(5, 7);
  Press(form->SGD, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(form->CurrentCell(), QPoint(16, 16));
  Press(form->SGD, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(form->CurrentCell(), QPoint(1, 1));
  SelectCell(5, 7);
  Press(form->SGD, Qt::Key_Escape);
  EXPECT_EQ(form->focusWidget(), form->PBank[0]);
  EXPECT_EQ(form->CurrentCell(), QPoint(5, 7));
}

class RegKeyboardTest : public ProgramTest {
 protected:
  void PrepareFolder() override { CopyShippedIncludes(dir); }
};

TEST_F(RegKeyboardTest, TabWritesATypedValueAndLeavesTheByteGrid) {
  ASSERT_TRUE(Chip.DescriptionRead);
  MainPanel->ShowChild(Lu_Reg2, 2, true);
  MainPanel->activateWindow();
  QTableView* Grid = Lu_Reg2->SByteReg;
  Grid->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(MainPanel->focusWidget(), Grid);
  Grid->setCurrentIndex(Grid->model()->index(1, 0));  // the first byte register's value
  Press(Grid, Qt::Key_7, Qt::NoModifier, "7");
  EXPECT_TRUE(Lu_Reg2->Logic.EditPending);
  Press(Grid, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_FALSE(Lu_Reg2->Logic.EditPending);
  EXPECT_NE(MainPanel->focusWidget(), Grid);
  // Shift+Tab leaves the word grid backwards; the arrows stay inside.
  QTableView* Words = Lu_Reg2->SWordReg;
  Words->setFocus();
  Press(Words, Qt::Key_Down);
  EXPECT_EQ(MainPanel->focusWidget(), Words);
  Press(Words, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(MainPanel->focusWidget(), Words);
}

TEST_F(RegKeyboardTest, PageButtonsTakeTheKeyboard) {
  for (int Page = 0; Page < 4; ++Page) {
    SCOPED_TRACE(Page);
    TRegPanel* Button = Lu_Reg2->PageButtons[static_cast<size_t>(Page)];
    EXPECT_TRUE(Button->focusPolicy() & Qt::TabFocus);
    Press(Button, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(RegPage, Page);
    EXPECT_TRUE(Button->IsCurrent());
  }
}

using AdcKeyboardTest = RegKeyboardTest;

// Left to right along the rows of the picture: the supply and clock blocks, the signal path
// from the inputs to the output, what lies below it, the read buttons last.
TEST_F(AdcKeyboardTest, TabFollowsTheBlockDiagram) {
  MainPanel->ShowChild(ADCForm, 3, true);
  MainPanel->activateWindow();
  QApplication::processEvents();
  QWidget* First = ChildOf<QWidget>(ADCForm, "TXLDO");
  First->setFocus(Qt::TabFocusReason);
  QStringList Order;
  for (QWidget* At = First; Order.size() < 60;) {
    Order << At->objectName();
    Press(At, Qt::Key_Tab);
    At = QApplication::focusWidget();
    if (!At || At == First) break;
  }
  EXPECT_EQ(Order, QStringList({"TXLDO",     "ENLDO",    "PREFOS",   "Label8",     "PEXOSC",     "PSDOH",
                                "PVINP1",    "PVINN1",   "PVINP2",   "PVINN2",     "TXINX",      "INX00",
                                "TXPGAGN",   "TXDCSET",  "TXADGN",   "PENADC",     "COMOSR",     "BRDADC",
                                "PTemp",     "VERBUFFon0", "VERBUFFon1", "PFRb",   "PENRB",      "TXADCObit",
                                "TXADCOMD",  "BADCRead", "BTempRead"}));
}

}  // namespace
