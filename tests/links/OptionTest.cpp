#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/TOption.h"
#include "platform/ComPort.h"
#include "tests/common/Pty.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowControls.h"

namespace {


void WriteFile(const QString& Path, const QByteArray& Text) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Text);
}

// What the engineer does: pick an item of a list.
void Pick(QComboBox* List, int Index) {
  List->setCurrentIndex(Index);
  emit List->activated(Index);
}

// The options window over a program folder whose COM16 and COM3 are pseudo-terminals.
class OptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(com16.SlavePath.isEmpty());
    ASSERT_FALSE(com3.SlavePath.isEmpty());
    ResetLinkState();
    Chip = ChipModel{};
    PhotoChecked = false;
    savedHooks = Hooks();
    Hooks().StatusText = [this](int Panel, const QString& Text) {
      if (Panel == 0) status << Text;
    };
    Hooks().ApplyChipModel = [this] { ++applied; };

    const QString app = dir.path() + "/";
    ComPort::SetAppDir(app);
    MapPorts("COM16 " + com16.SlavePath + "\nCOM3 " + com3.SlavePath + "\nCOM1 " + app + "no-such-tty\n");
    QDir(app).mkdir("INCLUDE");
    WriteFile(app + "INCLUDE/LuSel.INC",
              "ChipA.inc 52T60 (8k)\nCHIPB.INC 52T40 (2k)\nGONE.INC 52R60 (16k)\n;end\nX.INC 1 2\n");
    WriteFile(app + "INCLUDE/CHIPA.INC", "#PRODUCT\n52T60\n#FLUKE\n#CHAMBER\n");
    WriteFile(app + "INCLUDE/CHIPB.INC", "#PRODUCT\n52T40\n#POWER\n");
    option = std::make_unique<TOption>(app);
    controls.emplace(option.get());
  }
  void TearDown() override {
    option.reset();
    Hooks() = savedHooks;
    ComPort::SetAppDir(QString());
    Chip = ChipModel{};
    PhotoChecked = false;
  }
  void MapPorts(const QString& Lines) { WriteFile(dir.path() + "/ComPorts.cfg", Lines.toUtf8()); }

  QTemporaryDir dir;
  Pty com16, com3;
  LinkHooks savedHooks;
  QStringList status;
  int applied = 0;
  std::unique_ptr<TOption> option;
  std::optional<OptionControls> controls;
};

TEST_F(OptionTest, CreationFillsTheChipListAndTheDesignedSelections) {
  EXPECT_EQ(controls->CbSeluP->count(), 3);  // the list ends at the comment line
  EXPECT_EQ(controls->CbSeluP->itemText(0), "52T60  (8K)");
  EXPECT_EQ(controls->CbSeluP->currentIndex(), 0);
  EXPECT_EQ(controls->SelLPT->currentIndex(), 5);
  EXPECT_EQ(controls->TXCOM->currentText(), "COM16");
  EXPECT_EQ(controls->TXBaud->currentText(), "9600");
  EXPECT_EQ(controls->TXParity->currentText(), "None");
  EXPECT_EQ(controls->FlukeCOM->currentIndex(), -1);
  EXPECT_FALSE(controls->CLPT->isEnabled());
  EXPECT_FALSE(controls->Photo->isChecked());
  EXPECT_EQ(OpenComMask, 0u);
  EXPECT_TRUE(status.isEmpty());  // creation opens no port
  EXPECT_EQ(applied, 0);
}

TEST_F(OptionTest, PickingAChipLoadsItsDescription) {
  Pick(controls->CbSeluP, 0);
  EXPECT_EQ(Board.ChipIndex, 0);
  EXPECT_TRUE(PhotoChecked);
  EXPECT_TRUE(controls->Photo->isChecked());
  EXPECT_FALSE(controls->Photo->isEnabled());
  EXPECT_FALSE(controls->FlukeCOM->isHidden());
  EXPECT_FALSE(controls->ChamberSelect->isHidden());
  EXPECT_TRUE(controls->PowerCOM->isHidden());
  EXPECT_TRUE(controls->Label13->isHidden());
  EXPECT_EQ(applied, 1);

  // The Special-framing product switches the link; another chip afterwards keeps it.
  Board.Interface = LinkBridge;
  Pick(controls->CbSeluP, 1);
  EXPECT_EQ(Board.Interface, LinkSpecial);
  EXPECT_FALSE(controls->PowerSelect->isHidden());
  EXPECT_TRUE(controls->FlukeSelect->isHidden());
  Pick(controls->CbSeluP, 0);
  EXPECT_EQ(Board.Interface, LinkSpecial);

  // A missing description file hides every instrument group.
  Pick(controls->CbSeluP, 2);
  EXPECT_EQ(Board.ChipIndex, 2);
  for (QWidget* w : {static_cast<QWidget*>(controls->Label8), static_cast<QWidget*>(controls->FlukeCOM),
                     static_cast<QWidget*>(controls->PowerCOM), static_cast<QWidget*>(controls->ChamberCOM),
                     static_cast<QWidget*>(controls->ChamberSelect)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_TRUE(controls->Photo->isChecked());
}

TEST_F(OptionTest, AnInstrumentListSetsUpTheBoardPortOnCom16) {
  Pick(controls->FlukeCOM, 2);  // the handler ignores which list changed
  EXPECT_EQ(status, QStringList{"RS232 COM16 , Baud = 9600, Pariyt = None"});
  EXPECT_EQ(Board.ComIndex, 15);
  EXPECT_TRUE(Board.Com.Opened);
  EXPECT_EQ(Board.Com.PortName, "COM16");
  EXPECT_NE(Board.Com.Handle, ComPort::InvalidHandle);
  EXPECT_EQ(OpenComMask, 1u << 15);
  const termios t = com16.SlaveTermios();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
}

TEST_F(OptionTest, BaudAndParityReachThePortAndTheStatusText) {
  const struct {
    int BaudIndex, ParityIndex;
    speed_t Speed;
    tcflag_t Parity;
    const char* Text;
  } cases[] = {
      {9, 0, B115200, 0, "RS232 COM16 , Baud = 115200, Pariyt = None"},
      {9, 1, B115200, PARENB, "RS232 COM16 , Baud = 115200, Pariyt = EVEN"},
      {0, 2, B300, PARENB | PARODD, "RS232 COM16 , Baud = 300, Pariyt = ODD"},
      {6, 0, B19200, 0, "RS232 COM16 , Baud = 19200, Pariyt = None"},
  };
  for (const auto& c : cases) {
    status.clear();
    Pick(controls->TXBaud, c.BaudIndex);
    Pick(controls->TXParity, c.ParityIndex);
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status.last(), c.Text);
    EXPECT_EQ(Board.BaudIndex, c.BaudIndex);
    EXPECT_EQ(Board.ParityIndex, c.ParityIndex);
    const termios t = com16.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), c.Speed) << c.Text;
    // A pseudo-terminal drops the parity-enable bit itself; the odd/even choice stays.
    EXPECT_EQ(t.c_cflag & PARODD, c.Parity & PARODD) << c.Text;
    EXPECT_EQ(Board.Com.Parity, c.Parity == 0 ? 0 : (c.Parity & PARODD) ? 1 : 2);
  }
}

TEST_F(OptionTest, TheBoardHoldsOnePortAtATime) {
  Pick(controls->TXCOM, 15);
  const intptr_t h16 = Board.Com.Handle;
  Pick(controls->TXParity, 1);
  EXPECT_EQ(Board.Com.Handle, h16);  // the same port is set up again, not opened again

  // Another port: the one passed over is let go, free for an instrument.
  Pick(controls->TXCOM, 2);
  EXPECT_EQ(status.last(), "RS232 COM3 , Baud = 9600, Pariyt = EVEN");
  EXPECT_EQ(OpenComMask, 1u << 2);
  ComPort instrument;
  ASSERT_TRUE(instrument.Open("COM16"));

  // Back to COM16 while the instrument holds it: not found, and COM3 is let go as well.
  Pick(controls->TXCOM, 15);
  EXPECT_EQ(status.last(), "Uart  not  found");
  EXPECT_FALSE(Board.Com.Opened);
  EXPECT_EQ(OpenComMask, 0u);
  ComPort other;
  EXPECT_TRUE(other.Open("COM3"));
  other.Close();
  instrument.Close();

  // Once free, COM16 opens afresh and the rate lands on it.
  Pick(controls->TXBaud, 8);
  EXPECT_EQ(status.last(), "RS232 COM16 , Baud = 57600, Pariyt = EVEN");
  const termios t16 = com16.SlaveTermios();
  EXPECT_EQ(cfgetospeed(&t16), static_cast<speed_t>(B57600));
  EXPECT_EQ(OpenComMask, 1u << 15);

  // Held until the window goes.
  const intptr_t held = Board.Com.Handle;
  ASSERT_NE(ComPort::FromHandle(held), nullptr);
  option.reset();
  EXPECT_EQ(ComPort::FromHandle(held), nullptr);
  EXPECT_EQ(Board.Com.Handle, ComPort::InvalidHandle);
  EXPECT_EQ(OpenComMask, 0u);
}

TEST_F(OptionTest, APortWhoseAdapterWasPulledIsLetGoAtTheNextChange) {
  Pick(controls->TXCOM, 15);
  const intptr_t h16 = Board.Com.Handle;
  ::close(com16.Master);  // the adapter leaves: the line hangs up
  com16.Master = -1;
  Pick(controls->TXBaud, 8);
  EXPECT_EQ(status.last(), "Uart  not  found");  // not "set up" on a dead line
  EXPECT_EQ(ComPort::FromHandle(h16), nullptr);
  EXPECT_FALSE(Board.Com.Opened);
  EXPECT_EQ(OpenComMask, 0u);
}

TEST_F(OptionTest, APortThatCannotBeOpenedIsReportedAndTriedAgainLater) {
  Pick(controls->TXCOM, 0);  // COM1 names a device that does not exist
  EXPECT_EQ(status, QStringList{"Uart  not  found"});
  EXPECT_FALSE(Board.Com.Opened);
  EXPECT_EQ(Board.Com.Handle, ComPort::InvalidHandle);
  EXPECT_EQ(OpenComMask, 0u);

  MapPorts("COM1 " + com3.SlavePath + "\n");
  Pick(controls->TXCOM, 0);
  EXPECT_EQ(status.last(), "RS232 COM1 , Baud = 9600, Pariyt = None");
  EXPECT_TRUE(Board.Com.Opened);
  EXPECT_EQ(OpenComMask, 1u);

  // A port already held (here by an instrument) is not found either; COM1 was let go.
  ComPort held;
  MapPorts("COM16 " + com16.SlavePath + "\n");
  ASSERT_TRUE(held.Open("COM16"));
  Pick(controls->TXCOM, 15);
  EXPECT_EQ(status.last(), "Uart  not  found");
  EXPECT_EQ(OpenComMask, 0u);
}

TEST_F(OptionTest, NoPortSelectedShiftsNoMaskBit) {
  controls->TXCOM->setCurrentIndex(-1);
  option->TXCOMChange();
  EXPECT_EQ(Board.ComIndex, -1);
  EXPECT_EQ(Board.Com.PortName, "");
  EXPECT_EQ(status, QStringList{"Uart  not  found"});
  EXPECT_EQ(OpenComMask, 0u);
}

TEST_F(OptionTest, AfterAConnectionTheListsFollowTheBoardWithoutRunningHandlers) {
  Board.ChipIndex = 1;
  Board.Interface = LinkSpecial;
  Board.ComIndex = 2;
  Board.BaudIndex = 9;
  Board.ParityIndex = 2;
  option->ChennalComChange();
  EXPECT_EQ(controls->CbSeluP->currentIndex(), 1);
  EXPECT_EQ(controls->TXCOM->currentIndex(), 2);
  EXPECT_EQ(controls->TXBaud->currentIndex(), 9);
  EXPECT_EQ(controls->TXParity->currentIndex(), 2);
  EXPECT_EQ(controls->SelLPT->currentIndex(), 5);  // always the bridge
  EXPECT_EQ(Board.Interface, LinkSpecial);       // 52T40's load switched after the bridge was set
  EXPECT_TRUE(status.isEmpty());                 // no port was set up
  EXPECT_EQ(OpenComMask, 0u);
  EXPECT_EQ(applied, 1);

  Board.ChipIndex = 0;
  Board.ComIndex = 40;  // not in the list: no selection
  option->ChennalComChange();
  EXPECT_EQ(controls->TXCOM->currentIndex(), -1);
  EXPECT_EQ(Board.Interface, LinkBridge);
}

TEST_F(OptionTest, CloseAndHideEndTheModalWindow) {
  QTimer::singleShot(0, option.get(), [this] { controls->BtClose->click(); });
  option->exec();
  EXPECT_FALSE(option->isVisible());
  QTimer::singleShot(0, option.get(), [this] { option->hide(); });
  option->exec();
  EXPECT_FALSE(option->isVisible());
}

}  // namespace
