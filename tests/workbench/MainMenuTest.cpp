// The menu bar, "Setup", "USB Scan" with its captions, and "Read RAM" over both links.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "links/LinkHooks.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/MainMenu.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TOPForm.h"

namespace {

QAction* Entry(const char* Name) { return ChildOf<QAction>(MainPanel, QString::fromLatin1(Name)); }

QStringList Captions(const QList<QAction*>& Actions) {
  QStringList out;
  for (QAction* a : Actions) out << a->objectName() + "=" + a->text();
  return out;
}

}  // namespace

// A settings file with a foreign first line is ignored: no chip description is loaded.
class UnloadedProgramTest : public ProgramTest {
 protected:
  void PrepareFolder() override {
    QFile f(dir.filePath("LuADC.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("another program\r\n");
  }
};

TEST_F(UnloadedProgramTest, MenuBarHasEveryEntryWithItsNameAndCaption) {
  ASSERT_FALSE(Chip.AnyLoad);
  EXPECT_EQ(MainPanel->menuBar()->objectName(), "MainMenu1");
  EXPECT_EQ(Captions(MainPanel->menuBar()->actions()),
            QStringList({"Memu_File=File", "Menu_Option=Option", "USBScan=USB Scan",
                         "Menu_ReadRAM=Read RAM", "Menu_ReadAdc=ENOB Test", "Regist=連續讀取",
                         "Fluke1=Fluke", "Power1=Power", "SLEEP1=SLEEP", "SwitchTest1=Switch Test",
                         "RestoreADC1=Restore ADC"}));
  EXPECT_EQ(Captions(MainPanel->Memu_File->actions()),
            QStringList({"SaveFluke1=Save Fluke", "SaveReg1=Save Reg", "SavePower1=Save Power",
                         "DownLoadFluke1=DownLoad Fluke", "DownloadReg1=Download Reg",
                         "DownloadPower1=Download Power"}));
  EXPECT_EQ(Captions(MainPanel->Menu_Option->actions()),
            QStringList({"SMenu_Option=Setup", "SMenu_RAM=RAM Panel", "SMenu_REG=REG Panel",
                         "SMenu_ADC=ADC Panel", "SMenu_OP=OP Panel", "SMenu_CMP=CMP Panel"}));
  ASSERT_NE(MainPanel->findChild<QMenu*>("Memu_File"), nullptr);
  ASSERT_NE(MainPanel->findChild<QMenu*>("Menu_Option"), nullptr);

  for (const char* hidden : {"SMenu_OP", "SMenu_CMP", "SLEEP1", "SwitchTest1", "RestoreADC1"})
    EXPECT_FALSE(Entry(hidden)->isVisible()) << hidden;
  const QList<QAction*> entries =
      MainPanel->menuBar()->actions() + MainPanel->Memu_File->actions() + MainPanel->Menu_Option->actions();
  for (QAction* a : entries) {
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
    if (a->objectName() == "SMenu_OP" || a->objectName() == "SMenu_CMP" || a->objectName() == "SLEEP1" ||
        a->objectName() == "SwitchTest1" || a->objectName() == "RestoreADC1")
      continue;
    // Without a chip description every other entry keeps its designed visibility.
    EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
  }
}

TEST_F(ProgramTest, ChipDescriptionFlagsShowTheirMenuEntries) {
  struct Case {
    bool fluke, power, enob, cont, regTest;
    QStringList visible;
  };
  const QStringList flagged{"Memu_File", "SaveFluke1", "DownLoadFluke1", "SavePower1", "DownloadPower1",
                            "SaveReg1", "DownloadReg1", "Menu_ReadAdc", "Regist", "Fluke1", "Power1"};
  const std::vector<Case> cases{
      {false, false, false, false, false, {}},
      // "#FLUKE" without "#REGISTERTEST": its file entries are visible in a hidden File menu.
      {true, false, false, false, false, {"SaveFluke1", "DownLoadFluke1", "Fluke1"}},
      {false, true, true, false, false, {"SavePower1", "DownloadPower1", "Power1", "Menu_ReadAdc"}},
      {false, false, false, true, true, {"Memu_File", "SaveReg1", "DownloadReg1", "Regist"}},
      {true, true, true, true, true, flagged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visible.join(",").toStdString());
    Chip = ChipModel{};
    Chip.AnyLoad = true;
    Chip.ShowFluke = c.fluke;
    Chip.ShowPower = c.power;
    Chip.ShowEnob = c.enob;
    Chip.ShowContinue = c.cont;
    Chip.ShowRegisterTest = c.regTest;
    Hooks().ApplyChipModel();
    for (const QString& name : flagged)
      EXPECT_EQ(Entry(name.toLatin1())->isVisible(), c.visible.contains(name)) << name.toStdString();
    for (const char* always : {"Menu_Option", "SMenu_Option", "SMenu_RAM", "SMenu_REG", "SMenu_ADC",
                               "USBScan", "Menu_ReadRAM"})
      EXPECT_TRUE(Entry(always)->isVisible()) << always;
  }
}

TEST_F(ProgramTest, SetupShowsTheOptionsWindowModallyWithTheBridgeAndTheChipSelected) {
  ASSERT_GE(OptionControls(Option).CbSeluP->count(), 3);
  Board.Interface = LinkSpecial;
  Board.ChipIndex = 2;
  MainPanel->move(100, 80);
  QPoint shownAt;
  int link = -1, chip = -1;
  bool modal = false;
  QTimer::singleShot(0, Option, [&] {
    shownAt = Option->pos();
    link = OptionControls(Option).SelLPT->currentIndex();
    chip = OptionControls(Option).CbSeluP->currentIndex();
    modal = Option->isModal() && Option->isVisible();
    Option->close();
  });
  Entry("SMenu_Option")->trigger();
  EXPECT_TRUE(modal);
  EXPECT_EQ(shownAt, MainPanel->pos() + QPoint(40, 40));
  EXPECT_EQ(link, 5);
  EXPECT_EQ(chip, 2);
  // The selections ran no change handler: the link kind is untouched.
  EXPECT_EQ(Board.Interface, LinkSpecial);
  EXPECT_FALSE(Option->isVisible());
}

TEST_F(ProgramTest, UsbScanLabelsTheWindowsWithTheChipEntry) {
  ConnectBoard();
  UsbClose(Board.Usb);  // "USB Scan" connects it again
  struct Case {
    int chipIndex;
    bool inList;
  };
  for (const Case c : {Case{1, true}, Case{999, false}}) {
    SCOPED_TRACE(c.chipIndex);
    Board.ChipIndex = static_cast<uint16_t>(c.chipIndex);
    int refreshes = 0;
    auto chain = Hooks().RefreshViews;
    Hooks().RefreshViews = [&] {
      ++refreshes;
      chain();
    };
    const QString entry = c.inList ? OptionControls(Option).CbSeluP->itemText(c.chipIndex) : QString();
    Entry("USBScan")->trigger();
    Hooks().RefreshViews = chain;

    EXPECT_EQ(MainPanel->StatusText(0), "USB On Line");
    EXPECT_EQ(MainPanel->windowTitle(), "LU2957 OKTAVIN HID V1.2 ---- Now Chip is  " + entry);
    EXPECT_EQ(Lu_RAM->windowTitle(), "記憶體 - " + entry);
    EXPECT_EQ(Lu_Reg2->windowTitle(), "暫存器 - " + entry);
    EXPECT_EQ(ADCForm->windowTitle(), "ADC - " + entry);
    EXPECT_EQ(CMPForm->windowTitle(), "Comparator - " + entry);
    EXPECT_EQ(OPForm->windowTitle(), "OP - " + entry);
    EXPECT_EQ(AnxADC->windowTitle(), "Analyse ADC - " + entry);
    EXPECT_GE(refreshes, 1);
  }
}

// The shipped chips: LU2957 over the bridge (entry 0), 52T40 over the Special framing (entry 1).
class ShippedChipsTest : public ProgramTest {
 protected:
  void PrepareFolder() override { CopyShippedIncludes(dir); }
  void ChooseChipInSetup(int Index) {
    QComboBox* List = OptionControls(Option).CbSeluP;
    List->setCurrentIndex(Index);
    emit List->activated(Index);
  }
};

// Another chip chosen in Setup between two "USB Scan"s: the scan's reload puts the bridge in
// force, and what the ADC window's switches build their bytes from is then the bridge
// registers, read under the bridge framing, not the Special chip's memory left in the image.
TEST_F(ShippedChipsTest, AfterAnotherChipIsChosenTheSwitchesBuildOnItsRegisters) {
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the board lost and back at power-on" : "the board in hand");
    UsbClose(Board.Usb);
    bus = SimBus{};
    bus.SetClock(&clock);
    SimBoard& b = bus.AddHidBoard();
    b.ResetsOnReplug = true;
    auto chipHolds = [&b] {
      b.Firmware.SetRegister(0, 0x21);
      b.Firmware.SetRegister(1, 0x4365);
      for (int a = 0; a < 3; ++a) b.Firmware.Memory[a] = std::array<uint8_t, 3>{0x03, 0x08, 0x0D}[a];
    };
    chipHolds();
    ChooseChipInSetup(1);
    ASSERT_EQ(Board.Interface, LinkSpecial);
    Entry("USBScan")->trigger();
    ASSERT_EQ(MainPanel->StatusText(0), "USB On Line");
    ASSERT_EQ(GetImageByte(0), 0x03) << "the Special chip's memory";
    if (lost) {
      b.Unplug();
      Lu_UP->CheckUsbLink();
      b.Replug();
      chipHolds();
    }

    ChooseChipInSetup(0);
    Entry("USBScan")->trigger();
    ASSERT_EQ(Board.Interface, LinkBridge);
    EXPECT_EQ(MainPanel->StatusText(0), "USB On Line");
    EXPECT_EQ(GetImageByte(0), 0x21);
    EXPECT_EQ(GetImageByte(1), 0x65);
    EXPECT_EQ(GetImageByte(2), 0x43);

    ChildOf<QAbstractButton>(ADCForm, "PSDOH")->click();  // bit 3 of register 0
    EXPECT_EQ(b.Firmware.Register(0), 0x29u);
    EXPECT_EQ(b.Firmware.Register(1), 0x4365u);

    // With the board connected, a choice in Setup shows the memory of the chip chosen at
    // once, and so does the bridge chosen in the link list.
    ChooseChipInSetup(1);
    ASSERT_EQ(Board.Interface, LinkSpecial);
    EXPECT_EQ(GetImageByte(0), 0x03);
    QComboBox* links = OptionControls(Option).SelLPT;
    links->setCurrentIndex(LinkBridge);
    emit links->activated(LinkBridge);
    ASSERT_EQ(Board.Interface, LinkBridge);
    EXPECT_EQ(GetImageByte(0), 0x29);
    ChooseChipInSetup(0);
  }
}

TEST_F(ProgramTest, AFailedUsbScanChangesNoCaption) {
  Entry("USBScan")->trigger();  // no board on the bus
  EXPECT_EQ(MainPanel->StatusText(0), "USB not Connect !!!");
  EXPECT_EQ(MainPanel->windowTitle(), "LU2957 OKTAVIN HID V1.2");
}

// ---- "Read RAM" ---------------------------------------------------------------------------

class ReadRamTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ConnectBoard();
    Hooks().RefreshViews = [this] { ++refreshes; };
    for (int a = 0; a < BridgeFirmware::MemorySize; ++a)
      Firmware().Memory[a] = static_cast<uint8_t>(0x5A ^ a ^ (a >> 8));
    Board.RamImage.fill(0xEE);
  }
  BridgeFirmware& Firmware() { return bus.BoardAt(0).Firmware; }
  // The Special block reads the board received, as (address, count).
  std::vector<RamBlock> BlocksRead() {
    std::vector<RamBlock> out;
    for (const auto& r : Firmware().Requests)
      if (r.size() >= 5 && (r[0] == 0xBE || r[0] == 0xBA) && (r[1] & 0x80))
        out.push_back({static_cast<uint16_t>(BridgeFirmware::SpecialAddress(r[1], r[2])), r[3]});
    return out;
  }
  int refreshes = 0;
};

TEST_F(ReadRamTest, SpecialPlanFollowsTheBanksOfTheDescription) {
  struct Case {
    bool bank1, reg1, bank2, bank3, bank4;
    std::vector<uint16_t> extra;  // blocks of 64 after the first five
  };
  const std::vector<Case> cases{
      {false, false, false, false, false, {}},
      {true, false, false, false, false, {256, 320}},
      {false, true, false, false, false, {384, 448}},
      {false, false, true, false, false, {512, 576, 640, 704}},
      {false, false, false, true, false, {768, 832, 896, 960}},
      {true, true, true, true, true,
       {256, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216}},
  };
  for (const Case& c : cases) {
    RamBankRange = {};
    Reg1Lo = Reg1Hi = 0;
    // A range is there only when its high address lies above its low address.
    RamBankRange[1] = c.bank1 ? AddrRange{0x100, 0x17F} : AddrRange{0x100, 0x100};
    if (c.reg1) Reg1Lo = 0x180, Reg1Hi = 0x1FF;
    if (c.bank2) RamBankRange[2] = {0x200, 0x2FF};
    if (c.bank3) RamBankRange[3] = {0x300, 0x3FF};
    if (c.bank4) RamBankRange[4] = {0x400, 0x4FF};
    std::vector<RamBlock> expected{{0, 26}, {28, 36}, {64, 64}, {128, 64}, {192, 64}};
    for (uint16_t a : c.extra) expected.push_back({a, 64});
    EXPECT_EQ(SpecialReadPlan(), expected);
  }
}

TEST_F(ReadRamTest, SpecialReadStoresEveryBlockButBytes26And27ThenRefreshes) {
  Board.Interface = LinkSpecial;
  RamBankRange[4] = {0x400, 0x4FF};  // beyond the image: read, never stored
  MainPanel->Menu_ReadRAM->trigger();

  EXPECT_EQ(BlocksRead(), SpecialReadPlan());
  EXPECT_EQ(BlocksRead().size(), 9u);
  for (int a = 0; a < 256; ++a) {
    if (a == 26 || a == 27)
      EXPECT_EQ(GetImageByte(a), 0xEE) << a;
    else
      ASSERT_EQ(GetImageByte(a), Firmware().Memory[a]) << a;
  }
  for (int a = 256; a < 1024; ++a) ASSERT_EQ(GetImageByte(a), 0xEE) << a;
  EXPECT_EQ(refreshes, 1);
}

TEST_F(ReadRamTest, SpecialReadStopsAtTheFirstFailedBlockWithoutRefresh) {
  Board.Interface = LinkSpecial;
  MainPanel->SetStatusText(0, "USB On Line");
  // Each block read is one write and one read: the third block's read is transfer 6.
  bus.BoardAt(0).FailTransfer(6);
  MainPanel->Menu_ReadRAM->trigger();
  EXPECT_EQ(MainPanel->StatusText(0), "USB not Connect !!!");  // at once, not at the next check

  EXPECT_EQ(BlocksRead().size(), 3u);
  for (int a = 0; a < 64; ++a) {
    if (a == 26 || a == 27)
      EXPECT_EQ(GetImageByte(a), 0xEE) << a;
    else
      ASSERT_EQ(GetImageByte(a), Firmware().Memory[a]) << a;
  }
  for (int a = 64; a < 1024; ++a) ASSERT_EQ(GetImageByte(a), 0xEE) << a;
  EXPECT_EQ(refreshes, 0);
}

TEST_F(ReadRamTest, BridgeReadStoresOnlyTheRegistersThatWereReadAndAlwaysRefreshes) {
  Board.Interface = LinkBridge;
  Firmware().SetRegister(0, 0xA5);
  Firmware().SetRegister(1, 0x1234);
  BridgeValue = {0x11, 0x22, 0x33};

  struct Case {
    const char* name;
    uint8_t code;     // answer code of the register reads
    bool connected;   // the link is up
    std::array<uint8_t, 3> image;
  };
  const std::vector<Case> cases{
      {"read", 0xFA, true, {0xA5, 0x34, 0x12}},
      // A refused read leaves BridgeValue stale: nothing of it reaches the image.
      {"refused", 0xFE, true, {0xEE, 0xEE, 0xEE}},
      {"link down", 0xFA, false, {0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board.RamImage.fill(0xEE);
    refreshes = 0;
    Firmware().RegisterCode = c.code;
    if (!c.connected) UsbClose(Board.Usb);
    MainPanel->Menu_ReadRAM->trigger();
    EXPECT_EQ(GetImageByte(0), c.image[0]);
    EXPECT_EQ(GetImageByte(1), c.image[1]);
    EXPECT_EQ(GetImageByte(2), c.image[2]);
    EXPECT_EQ(GetImageByte(3), 0xEE);
    EXPECT_EQ(refreshes, 1);
  }
}

// A ComPorts.cfg line the program cannot use is shown once, when a port is chosen, and its
// port opens nothing.
class ComMapProgramTest : public ProgramTest {
 protected:
  void PrepareFolder() override {
    QFile f(dir.filePath("ComPorts.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# lab\nCOM5 ttyUSB0\n");
  }
};

TEST_F(ComMapProgramTest, AnUnusableLineIsShownOnceAndItsPortOpensNothing) {
  OptionControls(Option).FlukeCOM->setCurrentIndex(4);
  for (int click = 0; click < 2; ++click) OptionControls(Option).FlukeSelect->click();
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Warning);
  EXPECT_EQ(ui.Messages[0].Text, dir.filePath("ComPorts.cfg") +
                                     ", line 2: \"COM5 ttyUSB0\" is not used: the device must be an "
                                     "absolute path, such as /dev/ttyUSB0.");
  EXPECT_EQ(MainPanel->StatusText(1), "Fluke Uart  not  found");
}
