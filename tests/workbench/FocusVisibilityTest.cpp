// Where the keyboard is, seen: each window is walked with Tab and, at every stop, the window
// is grabbed and compared with how it looked with no focus at all. What changed around the
// control that took the focus (the current cell of a grid, whatever its colours, the box
// and caption of a check box, a menu title) must differ from what was there by at least
// 3:1 in contrast, over at least as many pixels as a 1-pixel frame of it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionButton>

#include "links/ChipTables.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TTMP.h"
#include "platform/FocusRing.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/TADCForm.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"

namespace {

QImage Shot(QWidget* W) { return W->grab().toImage().convertToFormat(QImage::Format_RGB32); }

void Key(QWidget* W, int Code, Qt::KeyboardModifiers Mods = Qt::NoModifier, QEvent::Type Type = QEvent::KeyPress) {
  QKeyEvent Ev(Type, Code, Mods);
  QApplication::sendEvent(W, &Ev);
  QApplication::processEvents();
}

// What shows where the focus is, in Window's coordinates.
QRect Target(QWidget* Focus, QWidget* Window) {
  QRect R = Focus->rect();
  QWidget* Frame = Focus;
  if (auto* View = qobject_cast<QAbstractItemView*>(Focus); View && View->currentIndex().isValid()) {
    R = View->visualRect(View->currentIndex());
    Frame = View->viewport();
  } else if (auto* Box = qobject_cast<QCheckBox*>(Focus)) {
    QStyleOptionButton Opt;
    Opt.initFrom(Box);
    Opt.text = Box->text();
    Opt.iconSize = Box->iconSize();
    R = Box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &Opt, Box);
  } else if (auto* Bar = qobject_cast<QMenuBar*>(Focus); Bar && Bar->activeAction()) {
    R = Bar->actionGeometry(Bar->activeAction());
  }
  return QRect(Frame->mapTo(Window, R.topLeft()), R.size());
}

// The pixels of Region that changed from Before to After by at least 3:1.
int StrongChanges(const QImage& Before, const QImage& After, const QRect& Region) {
  const QRect R = Region.intersected(Before.rect()).intersected(After.rect());
  int Strong = 0;
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X)
      if (ContrastRatio(QColor(Before.pixel(X, Y)), QColor(After.pixel(X, Y))) >= 3.0) ++Strong;
  return Strong;
}

// The fault of the focus on Focus, or nothing when it shows.
QString FocusFault(QWidget* Window, const QImage& Unfocused, QWidget* Focus) {
  const QRect Where = Target(Focus, Window);
  const int Needed = 2 * (Where.width() + Where.height()) - 4;
  const int Strong = StrongChanges(Unfocused, Shot(Window), Where.adjusted(-2, -2, 2, 2));
  if (Strong >= Needed) return {};
  const QString Name = Focus->accessibleName().isEmpty() ? Focus->objectName() : Focus->accessibleName();
  return QStringLiteral("%1 '%2': %3 of %4 pixels change by 3:1").arg(Window->objectName(), Name).arg(Strong).arg(Needed);
}

bool TakesTab(const QWidget* W, const QWidget* Window) {
  return (W->focusPolicy() & Qt::TabFocus) && W->isVisibleTo(Window) && W->isEnabled();
}

// Tab from the window's first control round to it again; every stop's fault, if any.
QStringList WalkWithTab(QWidget* Window) {
  QWidget* Top = Window->window();
  Top->activateWindow();
  QApplication::setActiveWindow(Top);
  QApplication::processEvents();
  for (QWidget* F : {QApplication::focusWidget(), Top->focusWidget()})
    if (F) F->clearFocus();
  QApplication::processEvents();
  const QImage Unfocused = Shot(Window);
  QWidget* First = Window->nextInFocusChain();
  while (First != Window && !TakesTab(First, Window)) First = First->nextInFocusChain();
  if (First == Window) return {QStringLiteral("%1: nothing takes the focus").arg(Window->objectName())};
  First->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QStringList Faults;
  for (int Stop = 0; Stop < 100; ++Stop) {
    QWidget* Focus = QApplication::focusWidget();
    if (!Focus || !Window->isAncestorOf(Focus)) {
      Faults << QStringLiteral("%1: Tab left the window").arg(Window->objectName());
      break;
    }
    if (const QString F = FocusFault(Window, Unfocused, Focus); !F.isEmpty()) Faults << F;
    if (auto* View = qobject_cast<QAbstractItemView*>(Focus); View && View->tabKeyNavigation()) {
      Key(View, Qt::Key_Tab);  // the next cell shows too
      if (const QString F = FocusFault(Window, Unfocused, View); !F.isEmpty()) Faults << F;
      Key(View, Qt::Key_End, Qt::ControlModifier);  // Tab past the last cell leaves
    }
    Key(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() == First) break;
  }
  return Faults;
}

class FocusVisibilityTest : public ProgramTest {
 protected:
  void PrepareFolder() override { CopyShippedIncludes(dir); }
};

TEST_F(FocusVisibilityTest, EveryStopOfTabShowsBy3To1) {
  ASSERT_TRUE(Chip.DescriptionRead);
  // The yardstick: black on white is 21:1, #777777 on white the guidelines' 4.48:1.
  ASSERT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  ASSERT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  // The RAM grid's first two stops: a cell drawn changed (white on blue), one marked grey.
  RamChanged[0] = true;
  Lu_RAM->Marks.SetMark(1, true, DefaultMarkColour);
  Lu_RAM->RepaintBank();
  const std::pair<QWidget*, int> Windows[] = {{ADCForm, 3}, {Lu_Reg2, 2}, {Lu_RAM, 1}, {AnxADC, 7}, {TMP, 8}, {FLUKE, 9}};
  QStringList Faults;
  for (const auto& [Form, Slot] : Windows) {
    MainPanel->ShowChild(Form, Slot, true);
    Faults << WalkWithTab(Form);
  }
  Option->show();
  Faults << WalkWithTab(Option);
  Option->hide();
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FocusVisibilityTest, AltShowsWhichMenuTitleHasTheKeyboard) {
  MainPanel->activateWindow();
  QApplication::setActiveWindow(MainPanel);
  QApplication::processEvents();
  QMenuBar* Bar = MainPanel->menuBar();
  const QImage Before = Shot(Bar);
  Key(MainPanel, Qt::Key_Alt, Qt::AltModifier);
  Key(MainPanel, Qt::Key_Alt, Qt::NoModifier, QEvent::KeyRelease);
  ASSERT_TRUE(Bar->hasFocus());
  ASSERT_NE(Bar->activeAction(), nullptr);
  EXPECT_EQ(FocusFault(Bar, Before, Bar).toStdString(), "");
  Key(Bar, Qt::Key_Right);
  EXPECT_EQ(Bar->activeAction()->text(), "Option");
  EXPECT_EQ(FocusFault(Bar, Before, Bar).toStdString(), "");
}

}  // namespace
