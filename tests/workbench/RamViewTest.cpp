// The RAM view: what a refresh shows and marks, bank switching, writes through the keypad
// and by typing, colour marks.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>

#include "links/Board.h"
#include "tests/workbench/RamViewFixture.h"
#include "workbench/RamView.h"

namespace {

TEST_F(RamViewTest, RefreshShowsMaskedBytesAndMarksOnlyWhatChanged) {
  SetImageByte(0x05, 0xFF);
  RamMask[0x05] = 0x0F;
  RamMask[0x06] = 0;
  SetImageByte(0x06, 0x12);
  form->RAMDataUpdate(true);
  EXPECT_EQ(form->CellText(6, 1), "0F");
  EXPECT_EQ(form->CellText(7, 1), "-");
  EXPECT_EQ(form->RowHeader(1), "000");
  EXPECT_EQ(form->RowHeader(16), "0F0");
  for (int a = 0; a < 256; ++a) ASSERT_FALSE(RamChanged[a]) << a;  // a first fill marks nothing

  SetImageByte(0x20, 0xAB);
  form->RAMDataUpdate(false);
  EXPECT_EQ(form->CellText(1, 3), "AB");
  EXPECT_TRUE(RamChanged[0x20]);
  const RamCellLook changed = LookOfRamCell(0x20, form->Marks);
  EXPECT_EQ(changed.Background, QColor(Qt::blue));
  EXPECT_EQ(changed.Text, QColor(Qt::white));
  EXPECT_EQ(form->Model->data(form->Model->index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::blue));

  form->RAMDataUpdate(false);  // kept its value: no longer changed
  EXPECT_FALSE(RamChanged[0x20]);

  // Inside a register area RamLast is the register view's: the RAM view leaves it alone.
  Reg0Lo = 0x30;
  Reg0Hi = 0x3F;
  RamLast[0x31] = 0x44;
  SetImageByte(0x31, 0x55);
  form->RAMDataUpdate(false);
  EXPECT_EQ(RamLast[0x31], 0x44);
  EXPECT_TRUE(RamChanged[0x31]);
}

TEST_F(RamViewTest, AChangeBeatsAMarkAndAHintUnderlines) {
  form->Marks.MarkFlags[0x10] = true;
  form->Marks.MarkColours[0x10] = 0xFF0000;  // pure blue as stored: 65536 * 255
  form->Marks.HintFlags[0x11] = true;
  RamChanged[0x11] = true;
  EXPECT_EQ(LookOfRamCell(0x10, form->Marks), (RamCellLook{QColor(0, 0, 255), Qt::white, false}));
  RamChanged[0x10] = true;
  EXPECT_EQ(LookOfRamCell(0x10, form->Marks).Background, QColor(Qt::blue));
  EXPECT_EQ(LookOfRamCell(0x11, form->Marks), (RamCellLook{Qt::blue, Qt::white, true}));
  EXPECT_EQ(LookOfRamCell(0x12, form->Marks), (RamCellLook{Qt::white, Qt::black, false}));
}

TEST_F(RamViewTest, BankSwitchShowsTheBankAndWhatChangedWhileItWasHidden) {
  form->RAMDataUpdate(true);
  form->RAMBANKClick(1);  // first look at bank 1 after a fill: nothing changed yet
  EXPECT_EQ(form->RowHeader(1), "100");
  EXPECT_EQ(form->RowHeader(16), "1F0");
  EXPECT_FALSE(RamChanged[0x112]);

  form->RAMBANKClick(0);
  SetImageByte(0x112, 0x77);  // changes while bank 0 is shown
  form->RAMDataUpdate(false);
  EXPECT_FALSE(RamChanged[0x112]);
  ChildOf<QAction>(form.get(), "RAMBANK1")->trigger();
  EXPECT_EQ(RamBank, 1);
  EXPECT_EQ(form->CellText(3, 2), "77");
  EXPECT_TRUE(RamChanged[0x112]);
  EXPECT_TRUE(ChildOf<QPushButton>(form.get(), "PBank1")->property("raised").toBool());
  EXPECT_FALSE(ChildOf<QPushButton>(form.get(), "PBank0")->property("raised").toBool());

  // Bank 4 lies beyond the image and every table: all "-", and it takes no write.
  ChildOf<QPushButton>(form.get(), "PBank4")->click();
  EXPECT_EQ(form->RowHeader(1), "400");
  EXPECT_EQ(form->CellText(1, 1), "-");
  EXPECT_EQ(form->CellText(16, 16), "-");
  bool opened = false;
  SetKeypadRunner([&](TLuPopSelHex&) { opened = true; });
  PressOn(1, 1);
  form->SGDDblClick();
  EXPECT_FALSE(opened);
}

TEST_F(RamViewTest, KeypadValueGoesToTheChipThroughTheRegisterWrite) {
  SimBoard& b = ConnectSpecial();
  form->RAMBANKClick(1);
  SetImageByte(0x112, 0x5A);
  form->RAMDataUpdate(true);
  QString caption, range;
  SetKeypadRunner([&](TLuPopSelHex& K) {
    caption = K.windowTitle();
    range = K.PnlStatus->text();
    K.KeyButtonClick(7);
    K.KeyButtonClick(15);  // two digits of "FF": accepted at once
  });
  PressOn(3, 2);
  form->SGDDblClick();
  EXPECT_EQ(caption, "Ram0112=5A");
  EXPECT_EQ(range, "00~FF");
  EXPECT_EQ(b.Firmware.Memory[0x112], 0x7F);
  EXPECT_EQ(GetImageByte(0x112), 0x7F);  // the read-back, stored by the write
  EXPECT_EQ(form->CellText(3, 2), "7F");
  EXPECT_EQ(LookOfRamCell(0x112, form->Marks).Background, QColor(Qt::blue));

  // Cancel writes nothing; a cell that holds nothing opens no keypad.
  bus.ClearTranscript();
  SetKeypadRunner([](TLuPopSelHex& K) {
    K.KeyButtonClick(1);
    K.KeyButtonClick(KeyCancel);
  });
  form->SGDDblClick();
  EXPECT_TRUE(bus.Written().empty());
  RamMask[0x112] = 0;
  int calls = 0;
  SetKeypadRunner([&](TLuPopSelHex&) { ++calls; });
  form->SGDDblClick();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(bus.Written().empty());
}

// A typed write sends what the cell shows: the image value, not the chip's.
TEST_F(RamViewTest, TypedWritesSendTheShownValue) {
  struct Case {
    const char* Name;
    std::function<void(RamViewTest&)> Finish;  // ends the write after a digit was typed
    bool Writes = true;
  } cases[] = {
      {"Enter", [](RamViewTest& t) { t.Type(Qt::Key_Return, "\r"); }},
      {"move", [](RamViewTest& t) { t.SelectCell(5, 5); }},
      {"deactivate", [](RamViewTest& t) { t.form->FormDeactivate(); }},
      // The write goes to the position in the bank shown when it ends.
      {"bank without the cell, move", [](RamViewTest& t) { t.form->RAMBANKClick(0); t.SelectCell(5, 5); }, false},
      {"bank without the cell, deactivate", [](RamViewTest& t) { t.form->RAMBANKClick(0); t.form->FormDeactivate(); }, false},
  };
  SimBoard& b = ConnectSpecial();
  RamMask[0x012] = 0;  // bank 0 holds nothing at (3, 2)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    form->RAMBANKClick(1);
    b.Firmware.Memory[0x112] = 0;
    SetImageByte(0x112, 0x5A);
    form->RAMDataUpdate(true);
    bus.ClearTranscript();
    SelectCell(3, 2);
    Type(Qt::Key_7, "7");  // typing changes nothing on screen
    EXPECT_EQ(form->CellText(3, 2), "5A");
    EXPECT_TRUE(form->EditPending);
    EXPECT_EQ(b.Firmware.Memory[0x112], 0);
    c.Finish(*this);
    EXPECT_FALSE(form->EditPending);
    EXPECT_EQ(b.Firmware.Memory[0x112], c.Writes ? 0x5A : 0);
    if (!c.Writes) {
      EXPECT_TRUE(bus.Written().empty());
      EXPECT_EQ(form->CellText(3, 2), "-");
    }
  }
  form->RAMBANKClick(1);

  // A key on a cell that holds nothing is dropped and writes nothing.
  bus.ClearTranscript();
  RamMask[0x113] = 0;
  SelectCell(4, 2);
  Type(Qt::Key_Return, "\r");
  Type(Qt::Key_A, "a");
  EXPECT_FALSE(form->EditPending);
  EXPECT_EQ(form->CellText(4, 2), "-");
  // Keys other than hex digits start nothing.
  SelectCell(3, 2);
  Type(Qt::Key_G, "g");
  Type(Qt::Key_Space, " ");
  EXPECT_FALSE(form->EditPending);
  EXPECT_TRUE(bus.Written().empty());
}

TEST_F(RamViewTest, MarksStayByAddressAndResetAllAsks) {
  PressOn(2, 1);
  ui.ColourAnswers = {QColor(255, 0, 0)};
  ChildOf<QAction>(form.get(), "newcolor1")->trigger();
  EXPECT_TRUE(form->Marks.MarkFlags[0x01]);
  EXPECT_EQ(form->Marks.MarkColours[0x01], 0x0000FF);  // red as stored
  PressOn(3, 1);
  form->newcolor1Click();  // cancelled: the dialog's colour stays
  EXPECT_EQ(form->Marks.MarkColours[0x02], 0x0000FF);
  form->RAMBANKClick(2);
  PressOn(1, 1);
  form->SetMarkClick();
  EXPECT_TRUE(form->Marks.MarkFlags[0x200]);
  RamMask[0x201] = 0;
  PressOn(2, 1);
  form->SetMarkClick();  // nothing exists there
  EXPECT_FALSE(form->Marks.MarkFlags[0x201]);

  ui.AskAnswers = {false};
  ChildOf<QAction>(form.get(), "RstAllMark")->trigger();
  EXPECT_EQ(ui.Messages.back().Text, "Are you sure to reset all mark?");
  EXPECT_EQ(ui.Messages.back().Kind, BlockingUi::Icon::Warning);
  EXPECT_TRUE(form->Marks.MarkFlags[0x01] && form->Marks.MarkFlags[0x200]);
  ui.AskAnswers = {true};
  form->RstAllMarkClick();
  EXPECT_FALSE(form->Marks.MarkFlags[0x01] || form->Marks.MarkFlags[0x02] || form->Marks.MarkFlags[0x200]);
  EXPECT_EQ(form->Marks.MarkColours[0x01], 0x0000FF);  // colours stay

  // "Set Hint" does nothing; "Reset Hint" clears the cell under the last press.
  form->Marks.HintFlags[0x200] = true;
  form->Marks.HintTexts[0x200] = "x";
  PressOn(1, 1);
  form->SetHint1Click();
  EXPECT_TRUE(form->Marks.HintFlags[0x200]);
  form->ResetHint1Click();
  EXPECT_FALSE(form->Marks.HintFlags[0x200]);
  EXPECT_TRUE(form->Marks.HintTexts[0x200].isEmpty());
}

// What a screen reader hears of a cell (and the colour it shows) is the state of the
// address the cell shows in the bank on show, never that of the same cell in bank 0.
TEST_F(RamViewTest, ACellIsDescribedByTheStateOfItsOwnBank) {
  form->Marks.MarkFlags[0x05] = true;  // bank 0: marked, hinted, changed
  form->Marks.HintFlags[0x06] = true;
  form->Marks.HintTexts[0x06] = "bank 0";
  for (int Bank : {1, 2, 3}) {
    SCOPED_TRACE(Bank);
    const int Base = Bank * 256;
    form->Marks.MarkFlags[static_cast<size_t>(Base + 0x08)] = true;
    form->Marks.HintFlags[static_cast<size_t>(Base + 0x08)] = true;
    form->Marks.HintTexts[static_cast<size_t>(Base + 0x08)] = "mine";
    form->RAMBANKClick(Bank);
    RamChanged[0x07] = true;
    RamChanged[static_cast<size_t>(Base + 0x09)] = true;
    form->RepaintBank();
    auto Said = [this](int Offset) {
      return form->Model->index(0, Offset).data(Qt::AccessibleDescriptionRole).toString().toStdString();
    };
    auto Back = [this](int Offset) { return form->Model->index(0, Offset).data(Qt::BackgroundRole).value<QColor>(); };
    for (int Offset : {0x05, 0x06, 0x07}) {
      EXPECT_EQ(Said(Offset), "") << Offset;
      EXPECT_EQ(Back(Offset), QColor(Qt::white)) << Offset;
    }
    EXPECT_EQ(Said(0x08), "marked, hint");
    EXPECT_EQ(Said(0x09), "changed");
    EXPECT_EQ(Back(0x09), QColor(Qt::blue));
  }
}

}  // namespace
