#pragma once
// The RAM view alone on the simulated bus: the command layer's form as Lu_UP, the refresh
// chain running the view, fresh chip tables, scripted dialogs.

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <memory>

#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "platform/Ui.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/TestSupport.h"
#include "workbench/RamViewModel.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_RAM.h"

class RamViewTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    SetUi(&ui);
    RamMask.fill(0xFF);
    RamLast.fill(0);
    RamChanged.fill(false);
    Reg0Lo = Reg0Hi = Reg1Lo = Reg1Hi = 0x3FF;  // register areas out of the way
    RamBank = 0;
    Chip = ChipModel{};
    PhotoChecked = true;
    Hooks() = LinkHooks{};
    Hooks().RefreshViews = [this] {
      ++refreshes;
      if (form) form->RAMDataUpdate(false);
    };
    up = std::make_unique<TLu_UP>();
    up->Timer1->stop();
    Lu_UP = up.get();
    keypad = std::make_unique<TLuPopSelHex>();
    LuPopSelHex = keypad.get();
    form = std::make_unique<TLu_RAM>();
    form->show();
  }
  void TearDown() override {
    form.reset();
    SetKeypadRunner(nullptr);
    LuPopSelHex = nullptr;
    keypad.reset();
    Lu_UP = nullptr;
    up.reset();
    Hooks() = LinkHooks{};
    SetUi(nullptr);
    RamBank = 0;
    SimTest::TearDown();
  }


 public:  // the case tables reach these
  // A board on the Special framing, where every address reaches the chip.
  SimBoard& ConnectSpecial() {
    SimBoard& b = bus.AddDriverBoard();
    uint8_t st = 0;
    EXPECT_TRUE(UsbConnect(Board.Usb, st));
    Board.Interface = LinkSpecial;
    ProductName = "52R60";
    bus.ClearTranscript();
    return b;
  }

  // The middle of grid cell (Col, Row) in the grid's viewport.
  QPoint CellPoint(int Col, int Row) const {
    return form->SGD->visualRect(form->Model->index(Row - 1, Col - 1)).center();
  }
  void PressOn(int Col, int Row) { form->SGDMouseDown(CellPoint(Col, Row)); }
  void SelectCell(int Col, int Row) {
    form->SGD->setCurrentIndex(form->Model->index(Row - 1, Col - 1));
  }
  void Type(int Key, const QString& Text = {}) {
    QKeyEvent Ev(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(form->SGD, &Ev);
  }

  ScriptedUi ui;
  std::unique_ptr<TLu_UP> up;
  std::unique_ptr<TLuPopSelHex> keypad;
  std::unique_ptr<TLu_RAM> form;
  int refreshes = 0;
};
