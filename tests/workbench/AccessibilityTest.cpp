// What a screen reader reads: every form's accessible tree, walked offscreen with every
// window shown as the menus show them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMdiSubWindow>

#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/Accessible.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/BlockWidgets.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TOPForm.h"

namespace {

bool IsButton(QAccessible::Role R) {
  return R == QAccessible::Button || R == QAccessible::CheckBox || R == QAccessible::RadioButton;
}

// What a person clicks, types into or reads as a whole.
bool IsControl(const QAccessibleInterface* I) {
  switch (I->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Table:
    case QAccessible::ProgressBar:
    case QAccessible::MenuItem:
      return true;
    default:
      return I->state().focusable;
  }
}

QString Where(const QAccessibleInterface* I) {
  const QObject* O = I->object();
  QString Path;
  for (; O; O = O->parent()) Path.prepend(QLatin1Char('/') + O->objectName());
  return Path + QStringLiteral(" (") + I->text(QAccessible::Name) + QLatin1Char(')');
}

// The faults of one tree: unnamed controls, sibling buttons sharing a name, labels whose
// name is not what they show, lists named by their value, one-bit panels whose state is not
// what they show, and widgets reported as
// showing while a later sibling covers them whole.
void Walk(QAccessibleInterface* I, QStringList& Faults) {
  if (!I || I->state().invisible) return;
  const QString Name = I->text(QAccessible::Name);
  if (IsControl(I) && Name.trimmed().isEmpty()) Faults << QStringLiteral("unnamed: ") + Where(I);
  auto* W = qobject_cast<QWidget*>(I->object());
  // A label reads as what it shows, unless it is the caption of a control.
  if (auto* L = qobject_cast<QLabel*>(W); L && !L->buddy() && (IsValueLabel(L) || !L->text().isEmpty()) &&
                                          Name != L->text())
    Faults << QStringLiteral("label named '%1', shows '%2': ").arg(Name, L->text()) + Where(I);
  if (I->role() == QAccessible::ComboBox && !I->text(QAccessible::Value).isEmpty() &&
      Name == I->text(QAccessible::Value))
    Faults << QStringLiteral("list named by its value: ") + Where(I);
  if (auto* P = qobject_cast<TBlockPanel*>(W); P && I->state().checked != (P->Look() == PanelLook::On))
    Faults << QStringLiteral("one-bit panel reads other than it shows: ") + Where(I);
  if (I->role() == QAccessible::Table) return;  // its cells are the model's texts

  QMap<QString, int> ButtonNames;
  QList<QWidget*> Shown;
  for (int K = 0; K < I->childCount(); ++K) {
    QAccessibleInterface* C = I->child(K);
    if (!C || C->state().invisible) continue;
    if (IsButton(C->role()) && ++ButtonNames[C->text(QAccessible::Name)] == 2)
      Faults << QStringLiteral("sibling buttons share the name: ") + Where(C);
    // Windows overlap and come to the front when asked; a control under another is lost.
    if (auto* CW = qobject_cast<QWidget*>(C->object()); CW && !CW->isWindow() && !qobject_cast<QMdiSubWindow*>(CW))
      Shown << CW;
  }
  for (QWidget* Under : Shown)
    for (QWidget* Over : Shown)
      if (Over != Under && Over->parentWidget() == Under->parentWidget() &&
          Under->parentWidget()->children().indexOf(Over) > Under->parentWidget()->children().indexOf(Under) &&
          Over->geometry().contains(Under->geometry()) && !Over->testAttribute(Qt::WA_TranslucentBackground) &&
          Over->autoFillBackground())
        Faults << QStringLiteral("covered, yet reported showing: ") +
                      Where(QAccessible::queryAccessibleInterface(Under));
  for (int K = 0; K < I->childCount(); ++K) Walk(I->child(K), Faults);
}

class AccessibilityTest : public ProgramTest {
 protected:
  void PrepareFolder() override { CopyShippedIncludes(dir); }

  // Every window, as its menu entry or button shows it.
  QList<QWidget*> ShowEveryForm() {
    MainPanel->ShowChild(Lu_RAM, 1, true);
    MainPanel->ShowChild(Lu_Reg2, 2, true);
    MainPanel->ShowChild(ADCForm, 3, true);
    MainPanel->ShowChild(OPForm, 4, true);
    MainPanel->ShowChild(CMPForm, 5, true);
    MainPanel->ShowChild(AnxADC, 7, true);
    MainPanel->ShowChild(TMP, 8, true);
    MainPanel->ShowChild(FLUKE, 9, true);
    MainPanel->ShowChild(FPower, 11, true);
    MainPanel->ShowChild(WeightCAL, 13, true);
    Option->show();
    LuPopSelHex->show();
    QApplication::processEvents();
    return {MainPanel, Option, LuPopSelHex};
  }
};

TEST_F(AccessibilityTest, EveryFormReadsWholeThroughTheAccessibilityLayer) {
  ASSERT_TRUE(Chip.DescriptionRead);
  // "USB Scan", then "Catch ADC": the status panels and the result panels hold values.
  bus.AddHidBoard();
  MainPanel->USBScanClick();
  ASSERT_EQ(MainPanel->StatusText(0), "USB On Line");
  bus.BoardAt(0).Firmware.SetAdc(5000, 50);
  EnobControls(AnxADC).NPointIndex->setCurrentIndex(3);
  AnxADC->NPointIndexChange();
  AnxADC->CatchACDCOM(QStringLiteral("1.2"));
  ASSERT_EQ(MainPanel->StatusText(2), "Read Compelete");
  ASSERT_FALSE(EnobControls(AnxADC).TXENOB->text().isEmpty());
  QStringList Faults;
  for (QWidget* Form : ShowEveryForm()) Walk(QAccessible::queryAccessibleInterface(Form), Faults);
  Option->hide();
  LuPopSelHex->hide();
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
