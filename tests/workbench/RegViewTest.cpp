// The register view on a loaded chip description: pages and the bit grid, change marks,
// and what its keypad, bit menu and typed values write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "links/Board.h"
#include "links/ChipLoader.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/RegLists.h"
#include "tests/common/TestSupport.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_Reg2.h"

namespace {

// Page 0: STAT (0x31, bits 7..5 missing) and CTRL (0x40, bit 6 missing); page 1: P1A; page 2
// empty; page 3: P3A. Ten byte registers (0x51 implements 4 bits) and two word registers.
const char* Description =
    "#PRODUCT\r\n"
    "T1\r\n"
    "#REGBIT\r\n"
    "31H STAT - - - TO PD Z DC C\r\n"
    "40H CTRL EN - M1 M0 A B C D\r\n"
    "#REGBIT1\r\n"
    "41H P1A X7 X6 X5 X4 X3 X2 X1 X0\r\n"
    "#REGBIT3\r\n"
    "43H P3A Y7 Y6 Y5 Y4 Y3 Y2 Y1 Y0\r\n"
    "#REGBYTE\r\n"
    "50H B0 0FFH\r\n51H B1 0FH\r\n52H B2 0FFH\r\n53H B3 0FFH\r\n54H B4 0FFH\r\n"
    "55H B5 0FFH\r\n56H B6 0FFH\r\n57H B7 0FFH\r\n58H B8 0FFH\r\n59H B9 0FFH\r\n"
    "#REGWORD\r\n"
    "60H W0 61H 0 0FFH 0FFH\r\n"
    "62H W1 63H 0 0FFH 0FFH\r\n";

// The board as the command layer leaves it after a good write: the image follows, and the
// refresh chain repaints the view.
std::vector<RegWrite> written;
TLu_Reg2* chainView = nullptr;
void WriteAndRefresh(uint16_t Addr, uint8_t Value) {
  written.push_back({Addr, Value});
  SetImageByte(Addr, Value);
  if (chainView) chainView->RegDataUpdate(false);
}

void ResetTables() {
  ResetLinkState();
  Chip = ChipModel{};
  RamMask.fill(0);
  RamLast.fill(0);
  RamChanged.fill(false);
  RegBitCount.fill(0);
  RegByteCount = RegWordCount = 0;
  RegPage = 0;
  FreeRegLists();
  CreateRegLists();
}

bool Marked(const QLabel* Panel) { return Panel->palette().color(QPalette::Window) == QColor(Qt::blue); }

class RegView : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTables();
    ASSERT_TRUE(dir.isValid());
    WriteFile("LuSel.INC", "T1.INC T1 (1K)\r\n");
    WriteFile("T1.INC", Description);
    ASSERT_TRUE(LoadChipDescription(dir.path() + "/", 0));
    written.clear();
    SetRegisterWriter(&WriteAndRefresh);
    view = std::make_unique<TLu_Reg2>();
    chainView = view.get();
    keypad = std::make_unique<TLuPopSelHex>();
    LuPopSelHex = keypad.get();
    view->ApplyChipModel();
  }
  void TearDown() override {
    SetKeypadRunner(nullptr);
    SetRegisterWriter(nullptr);
    LuPopSelHex = nullptr;
    chainView = nullptr;
    view.reset();
    ResetTables();
  }

  void WriteFile(const QString& Name, const QByteArray& Text) {
    QFile f(dir.filePath(Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
  }
  QString Cell(QTableView* Grid, int Col, int Row) { return Grid->model()->index(Row, Col).data().toString(); }
  QColor CellBack(QTableView* Grid, int Col, int Row) {
    return Grid->model()->index(Row, Col).data(Qt::BackgroundRole).value<QColor>();
  }
  void DoubleClick(QTableView* Grid, int Col, int Row) { emit Grid->doubleClicked(Grid->model()->index(Row, Col)); }
  void Key(QTableView* Grid, int Code, const QString& Text = {}, QWidget* Other = nullptr) {
    QKeyEvent e(QEvent::KeyPress, Code, Qt::NoModifier, Text);
    QApplication::sendEvent(Other ? Other : Grid, &e);
  }
  void TypeInto(QTableView* Grid, int Col, int Row, const QString& Digits) {
    Grid->setCurrentIndex(Grid->model()->index(Row, Col));
    for (QChar c : Digits) Key(Grid, Qt::Key_0, QString(c));
  }
  // The keypad answers with Digits (and Enter when they are short); records what it showed.
  void KeypadAnswers(const QString& Digits) {
    SetKeypadRunner([this, Digits](TLuPopSelHex& K) {
      asked.push_back(K.windowTitle() + "|" + K.PnlStatus->text());
      for (QChar c : Digits) K.ENumKeyPress(c);
      K.ENumKeyPress(u'\r');
    });
  }

  QTemporaryDir dir;
  std::unique_ptr<TLu_Reg2> view;
  std::unique_ptr<TLuPopSelHex> keypad;
  QStringList asked;
};

TEST_F(RegView, PagesShowTheirBitRegisters) {
  EXPECT_EQ(view->windowTitle(), "T1Register");
  EXPECT_TRUE(view->PageButtons[0]->isVisibleTo(view.get()));
  EXPECT_TRUE(view->PageButtons[1]->isVisibleTo(view.get()));
  EXPECT_FALSE(view->PageButtons[2]->isVisibleTo(view.get())) << "page 2 has no registers";
  EXPECT_TRUE(view->PageButtons[3]->isVisibleTo(view.get()));

  ASSERT_EQ(view->SREG->model()->rowCount(), 2);
  const QStringList stat = {"STAT", "-", "-", "-", "TO", "PD", "Z", "DC", "C"};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(Cell(view->SREG, c, 0), stat[c]);
  EXPECT_EQ(Cell(view->SREG, 0, 1), "CTRL");

  struct Case {
    int Page;
    int Rows;
    const char* First;
  } cases[] = {{1, 1, "P1A"}, {3, 1, "P3A"}, {2, 0, ""}, {0, 2, "STAT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page);
    SetImageByte(WorkAddr, static_cast<uint8_t>(0x10 + c.Page));  // a change the page switch must not mark
    emit view->PageButtons[static_cast<size_t>(c.Page)]->clicked();
    EXPECT_EQ(RegPage, c.Page);
    ASSERT_EQ(view->SREG->model()->rowCount(), c.Rows);
    if (c.Rows) {
      EXPECT_EQ(Cell(view->SREG, 0, 0), c.First);
    }
    EXPECT_EQ(view->PnlWork->text(), QString("1%1").arg(c.Page));
    EXPECT_FALSE(Marked(view->PnlWork));
  }

  int end = 0, first = 0;
  RegPage = 9;
  view->rkrr(end, first);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 2);
}

// The bit grid's captions: over the bits "Bit 7" to "Bit 0", nothing over the names; each
// row's caption is its register's name.
TEST_F(RegView, BitGridCaptionsNameTheBitsAndTheRegisters) {
  const QAbstractItemModel* M = view->SREG->model();
  ASSERT_EQ(M->columnCount(), 9);
  EXPECT_EQ(M->headerData(0, Qt::Horizontal).toString(), "");
  for (int C = 1; C <= 8; ++C) EXPECT_EQ(M->headerData(C, Qt::Horizontal).toString(), QString("Bit %1").arg(8 - C));
  EXPECT_EQ(M->headerData(0, Qt::Vertical).toString(), "STAT");
  EXPECT_EQ(M->headerData(1, Qt::Vertical).toString(), "CTRL");
}

TEST_F(RegView, ByteAndWordGridsFromTheDescription) {
  // Ten byte registers: names in rows 0 and 2, values in rows 1 and 3.
  ASSERT_EQ(view->SByteReg->model()->rowCount(), 4);
  EXPECT_EQ(Cell(view->SByteReg, 0, 2), "B9");
  SetImageByte(0x51, 0xF3);
  SetImageByte(0x59, 0xAB);
  SetImageByte(0x60, 0x12);
  SetImageByte(0x61, 0x04);
  view->RegDataUpdate(false);
  EXPECT_EQ(Cell(view->SByteReg, 1, 1), "03") << "only the implemented bits show";
  EXPECT_EQ(Cell(view->SByteReg, 0, 3), "AB");
  EXPECT_EQ(Cell(view->SWordReg, 0, 1), "1204");
  EXPECT_EQ(Cell(view->SWordReg, 1, 1), "0000");
  ASSERT_NE(RegWordList->Get(0), nullptr);
  ASSERT_NE(RegByteList->Get(1), nullptr);
  EXPECT_EQ(RegWordList->Get(0)->Value, 0x1204);
  EXPECT_EQ(RegByteList->Get(1)->Value, 0x03);
}

TEST_F(RegView, ChangeMarks) {
  // Core panels: the FSR and the byte it points to; Initial marks nothing.
  SetImageByte(Fsr0HiAddr, 0x01);
  SetImageByte(Fsr0LoAddr, 0x23);
  SetImageByte(0x123, 0x5A);
  SetImageByte(0x124, 0x77);
  view->RegDataUpdate(true);
  EXPECT_EQ(view->PnlIND0_1->text(), "123");
  EXPECT_EQ(view->PnlIND0_2->text(), "5A");
  EXPECT_FALSE(Marked(view->PnlIND0_1));

  SetImageByte(Fsr0LoAddr, 0x24);
  view->RegDataUpdate(false);
  EXPECT_EQ(view->PnlIND0_2->text(), "77");
  EXPECT_TRUE(Marked(view->PnlIND0_1));
  EXPECT_TRUE(Marked(view->PnlIND0_2));
  EXPECT_FALSE(Marked(view->PnlIND1_1));
  view->RegDataUpdate(false);
  EXPECT_FALSE(Marked(view->PnlIND0_1));
  EXPECT_FALSE(Marked(view->PnlIND0_2));

  // Listed registers compare with what was shown last, Initial or not.
  const QColor blue(Qt::blue);
  SetImageByte(0x50, 0x01);
  SetImageByte(0x61, 0x01);  // low byte of W0 only
  SetImageByte(0x40, 0x80);
  view->RegDataUpdate(true);
  EXPECT_EQ(CellBack(view->SByteReg, 0, 1), blue);
  EXPECT_NE(CellBack(view->SByteReg, 1, 1), blue);
  EXPECT_EQ(CellBack(view->SWordReg, 0, 1), blue);
  EXPECT_TRUE(RamChanged[0x61]);
  EXPECT_FALSE(RamChanged[0x60]);
  EXPECT_EQ(CellBack(view->SREG, 0, 1), blue);
  EXPECT_NE(CellBack(view->SREG, 0, 0), blue);
  // Bits: set blue on white, clear on silver.
  EXPECT_EQ(CellBack(view->SREG, 1, 1), QColor(Qt::white));
  EXPECT_EQ(CellBack(view->SREG, 2, 1), QColor(0xC0, 0xC0, 0xC0));
  view->RegDataUpdate(false);
  EXPECT_NE(CellBack(view->SByteReg, 0, 1), blue);
  EXPECT_NE(CellBack(view->SWordReg, 0, 1), blue);
  // Cells beyond the last register and name rows are never marked.
  EXPECT_EQ(Cell(view->SByteReg, 5, 3), "");
  EXPECT_EQ(CellBack(view->SByteReg, 0, 0), QColor(Qt::white));
}

TEST_F(RegView, BitMenuWritesOneBit) {
  SetImageByte(0x40, 0x81);
  view->RegDataUpdate(false);
  struct Case {
    int Col;
    bool Set;
    uint8_t Byte;
    int Image = -1;  // the byte before the click; -1 keeps what the last write left
  } cases[] = {{4, true, 0x91}, {1, false, 0x11}, {8, false, 0x10},
               // a bit already as asked: the byte goes out unchanged
               {6, false, 0xF0, 0xF0}, {3, true, 0x20, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Col);
    if (c.Image >= 0) {
      SetImageByte(0x40, static_cast<uint8_t>(c.Image));
      view->RegDataUpdate(false);
    }
    written.clear();
    DoubleClick(view->SREG, c.Col, 1);
    EXPECT_TRUE(view->PMenuBit->isVisible());
    EXPECT_EQ(view->PMBitSet->text(), "=1");
    (c.Set ? view->PMBitSet : view->PMBitClr)->trigger();
    view->PMenuBit->hide();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (RegWrite{0x40, c.Byte}));
  }

  // A missing bit and every bit of 0x31 open no menu; 0x31's name opens the keypad.
  written.clear();
  for (auto [col, row] : {std::pair{2, 1}, std::pair{5, 0}, std::pair{1, 0}}) {
    DoubleClick(view->SREG, col, row);
    EXPECT_FALSE(view->PMenuBit->isVisible()) << col << "," << row;
  }
  KeypadAnswers("C5");
  DoubleClick(view->SREG, 0, 0);
  EXPECT_EQ(asked, QStringList({"Ram031=STAT|00~FF"}));
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x31, 0xC5}}));
}

TEST_F(RegView, KeypadWritesByteAndWordRegisters) {
  SetImageByte(0x52, 0x3F);
  SetImageByte(0x62, 0xBE);
  SetImageByte(0x63, 0xEF);
  view->RegDataUpdate(false);

  KeypadAnswers("7");
  DoubleClick(view->SByteReg, 2, 1);
  KeypadAnswers("1234");
  DoubleClick(view->SWordReg, 1, 1);
  EXPECT_EQ(asked, QStringList({"Ram052=3F|00~FF", "RamBEEF|0000~FFFF"}));
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x52, 0x07}, {0x62, 0x12}, {0x63, 0x34}}));
  EXPECT_EQ(Cell(view->SWordReg, 1, 1), "1234");

  // Name rows and cells beyond the last register open nothing; a closed keypad writes nothing.
  asked.clear();
  written.clear();
  DoubleClick(view->SByteReg, 2, 0);
  DoubleClick(view->SByteReg, 5, 3);
  DoubleClick(view->SWordReg, 2, 1);
  EXPECT_TRUE(asked.isEmpty());
  SetKeypadRunner([](TLuPopSelHex& K) { K.ENumKeyPress(u'\x1b'); });
  DoubleClick(view->SByteReg, 0, 1);
  EXPECT_TRUE(written.empty());
}

TEST_F(RegView, CoreRegistersThroughTheirMenus) {
  SetImageByte(WorkAddr, 0x3C);
  SetImageByte(Fsr1HiAddr, 0x01);
  SetImageByte(Fsr1LoAddr, 0x02);
  SetImageByte(0x102, 0x66);
  view->RegDataUpdate(false);

  emit view->PnlIND1_1->clicked();
  EXPECT_EQ(view->PMIND_FSR->text(), "Modify FSR1");
  EXPECT_EQ(view->IndPanel, view->PnlIND1_B);
  view->PMenuIND->hide();
  KeypadAnswers("2AB");
  view->PMIND_FSR->trigger();
  KeypadAnswers("9");
  view->PMIND_IND->trigger();  // IND1 now points at 0x2AB

  emit view->PnlWork->clicked();
  EXPECT_EQ(view->RegPanel, view->PnlWork_B);
  view->PMenuReg->hide();
  KeypadAnswers("5");
  view->PMRegModify->trigger();
  EXPECT_EQ(asked, QStringList({"FSR1=102|000~FFF", "IND1=00|00~FF", "Work=3C|00~FF"}));
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x11, 0x02}, {0x12, 0xAB}, {0x2AB, 0x09}, {WorkAddr, 0x05}}));
  EXPECT_EQ(view->PnlIND1_1->text(), "2AB");

  // The program counter's entry does nothing.
  asked.clear();
  emit view->PnlPC->clicked();
  view->PMenuReg->hide();
  view->PMRegModify->trigger();
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RegView, PanelMenusBitMenuAndKeypadOpenFromTheKeyboard) {
  // Tab reaches the panels with a menu; Space, Enter or the menu key open it.
  struct Case {
    TRegPanel* Panel;
    int Key;
    QMenu* Menu;
  };
  const Case Cases[] = {{view->PnlWork_B, Qt::Key_Space, view->PMenuReg},
                        {view->PnlIND0_B, Qt::Key_Return, view->PMenuIND},
                        {view->PnlIND1_B, Qt::Key_Menu, view->PMenuIND}};
  // Each opens named as the view, on its first item.
  for (const Case& C : Cases) {
    EXPECT_TRUE(C.Panel->focusPolicy() & Qt::TabFocus) << C.Panel->objectName().toStdString();
    Key(nullptr, C.Key, C.Key == Qt::Key_Space ? " " : "", C.Panel);
    EXPECT_TRUE(C.Menu->isVisible()) << C.Panel->objectName().toStdString();
    EXPECT_EQ(C.Menu->activeAction(), C.Menu->actions().value(0));
    EXPECT_EQ(C.Menu->accessibleName(), view->windowTitle());
    C.Menu->hide();
  }
  EXPECT_EQ(view->Logic.IndSel, 1);

  // On the bit grid, Enter does what a double-click does: the bit menu on a bit (on "=1"),
  // the keypad on a register's name.
  view->SREG->setCurrentIndex(view->SREG->model()->index(1, 1));
  Key(view->SREG, Qt::Key_Return, "\r");
  EXPECT_TRUE(view->PMenuBit->isVisible());
  EXPECT_EQ(view->PMenuBit->activeAction(), view->PMBitSet);
  EXPECT_EQ(view->PMenuBit->accessibleName(), view->windowTitle());
  view->PMenuBit->hide();
  EXPECT_EQ(view->Logic.BitReg, 0x40);
  EXPECT_EQ(view->Logic.BitNo, 7);
  KeypadAnswers("7");
  view->SREG->setCurrentIndex(view->SREG->model()->index(1, 0));
  Key(view->SREG, Qt::Key_Return, "\r");
  EXPECT_EQ(asked, QStringList({"Ram040=CTRL|00~FF"}));
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x40, 0x07}}));
}

TEST_F(RegView, TypedValues) {
  // Digits shift in from the right; Enter writes; a word writes high then low.
  TypeInto(view->SByteReg, 0, 1, "123");
  EXPECT_EQ(Cell(view->SByteReg, 0, 1), "23");
  Key(view->SByteReg, Qt::Key_Return, "\r");
  TypeInto(view->SWordReg, 0, 1, "12345");
  EXPECT_EQ(Cell(view->SWordReg, 0, 1), "2345");
  Key(view->SWordReg, Qt::Key_Return, "\r");
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x50, 0x23}, {0x60, 0x23}, {0x61, 0x45}}));

  // Leaving the cell writes what was typed; letters count, other keys do not.
  written.clear();
  TypeInto(view->SByteReg, 2, 1, "ag-");
  EXPECT_EQ(Cell(view->SByteReg, 2, 1), "0A");
  Key(view->SByteReg, Qt::Key_Right);
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x52, 0x0A}}));

  // Name rows take no key; Backspace to nothing writes nothing and shows the value again.
  written.clear();
  TypeInto(view->SByteReg, 3, 0, "5");
  EXPECT_EQ(Cell(view->SByteReg, 3, 0), "B3");
  TypeInto(view->SByteReg, 3, 1, "\b\b");
  Key(view->SByteReg, Qt::Key_Return, "\r");
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(Cell(view->SByteReg, 3, 1), "00");
}

TEST_F(RegView, TypedValueStaysWithItsGrid) {
  // A value typed into the byte grid is never written to the word register under the same cell.
  TypeInto(view->SByteReg, 0, 1, "5");
  view->SWordReg->setCurrentIndex(view->SWordReg->model()->index(1, 1));
  view->SWordReg->setCurrentIndex(view->SWordReg->model()->index(1, 0));
  EXPECT_TRUE(written.empty());
  // Typing into the word grid drops it; the byte cell shows its register again.
  TypeInto(view->SWordReg, 0, 1, "7");
  EXPECT_EQ(Cell(view->SByteReg, 0, 1), "00");
  Key(view->SWordReg, Qt::Key_Return, "\r");
  EXPECT_EQ(written, (std::vector<RegWrite>{{0x60, 0x00}, {0x61, 0x07}}));
}

TEST_F(RegView, ReloadWithoutBitRegisters) {
  // A description without bit registers leaves SREG empty, and no page button shows.
  WriteFile("T1.INC", "#REGBIT\r\n#REGBYTE\r\n50H B0 0FFH\r\n");
  ASSERT_TRUE(LoadChipDescription(dir.path() + "/", 0));
  view->ApplyChipModel();
  EXPECT_EQ(view->SREG->model()->rowCount(), 0);
  for (auto* b : view->PageButtons) EXPECT_FALSE(b->isVisibleTo(view.get()));
  EXPECT_EQ(view->SByteReg->model()->rowCount(), 2);
  DoubleClick(view->SREG, 0, 0);
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace

// The whole program on the simulated board: the options window's load shapes the view, and
// a bit written from the view goes over the Special link and comes back through the
// refresh chain.
#include "links/TOption.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/RamViewModel.h"
#include "workbench/TLu_RAM.h"

namespace {

TEST_F(ProgramTest, RegisterViewWritesABitOverTheBoard) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("INCLUDE"));
  auto put = [this](const QString& Name, const QByteArray& Text) {
    QFile f(dir.filePath("INCLUDE/" + Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
  };
  put("LuSel.INC", "T40.INC 52T40 (2K)\r\n");
  put("T40.INC", "#PRODUCT\r\n52T40\r\n#REG0\r\n00H 7FH\r\n#REGBIT\r\n40H CTRL EN - M1 M0 A B C D\r\n");
  Board.ChipIndex = 0;
  Option->GetSELUP(0);
  ASSERT_EQ(Board.Interface, LinkSpecial);
  ASSERT_EQ(Lu_Reg2->SREG->model()->rowCount(), 1);
  EXPECT_EQ(Lu_Reg2->windowTitle(), "52T40Register");

  SimBoard& board = bus.AddHidBoard();
  uint8_t status = 0;
  ASSERT_TRUE(UsbConnect(Board.Usb, status));
  SetImageByte(0x40, 0x01);
  emit Lu_Reg2->SREG->doubleClicked(Lu_Reg2->SREG->model()->index(0, 1));
  Lu_Reg2->PMBitSet->trigger();
  Lu_Reg2->PMenuBit->hide();
  EXPECT_EQ(board.Firmware.Memory[0x40], 0x81);
  EXPECT_EQ(GetImageByte(0x40), 0x81);
  EXPECT_EQ(Lu_Reg2->SREG->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::blue))
      << "the refresh chain marked the register as changed";
}

}  // namespace

// Over the bridge with the shipped LU2957 description: a typed value that the board never
// received does not stay on screen, whether the link does not carry its address or the
// transfer failed.
namespace {

class RegViewOverBridge : public ProgramTest {
 protected:
  void PrepareFolder() override { CopyShippedIncludes(dir); }
  void Type(QTableView* Grid, const QString& Keys) {
    Grid->setCurrentIndex(Grid->model()->index(1, 0));
    for (QChar C : Keys) {
      QKeyEvent E(QEvent::KeyPress, C == u'\r' ? Qt::Key_Return : Qt::Key_0, Qt::NoModifier, QString(C));
      QApplication::sendEvent(Grid, &E);
    }
  }
};

TEST_F(RegViewOverBridge, ACellTheBoardNeverReceivedShowsTheImageAgain) {
  ASSERT_EQ(ProductName, "LU2957");
  SimBoard& Board0 = bus.AddHidBoard();
  MainPanel->USBScanClick();
  ASSERT_EQ(Board.Interface, LinkBridge);
  SetImageByte(0x10, 0x0C);  // ADCOH, beyond the bridge's three register bytes
  SetImageByte(0x01, 0x34);  // BRG1 low byte
  Lu_Reg2->RegDataUpdate(false);

  struct Case {
    const char* What;
    QTableView* Grid;
    QString Keys, Typed, Shown;
    bool Fail;
  };
  const Case Cases[] = {
      {"an address the link does not carry", Lu_Reg2->SByteReg, "123", "23", "0C", false},
      {"a failed transfer", Lu_Reg2->SWordReg, "5678", "5678", "0034", true},
  };
  for (const Case& C : Cases) {
    if (C.Fail) Board0.FailTransfer(1);
    Type(C.Grid, C.Keys);
    EXPECT_EQ(C.Grid->model()->index(1, 0).data().toString(), C.Typed) << C.What;
    Type(C.Grid, QStringLiteral("\r"));
    EXPECT_EQ(C.Grid->model()->index(1, 0).data().toString(), C.Shown) << C.What;
  }
  EXPECT_EQ(GetImageByte(0x10), 0x0C);
}

// Where a change is drawn white on blue (and a RAM cell says "changed"): each refresh
// compares a value with the one last shown, which the register view keeps for the addresses
// of its lists, the bit registers first, then the bytes, then the words. With LU2957 the two
// bytes of the word register BRG1 (0x02 high, 0x01 low) are also the bit registers ADCCN2
// and ADCCN1: their comparison takes the new value as the last one shown before the word's
// comes, so a write to BRG1, through the word grid or into RAM 001, marks neither the word
// nor the RAM cell nor the bit register. ADCCN0 (0x00) is in no later list: a write there is
// marked in the RAM view and the bit grid alike.
TEST_F(RegViewOverBridge, AChangeIsMarkedWhereNoEarlierListOfTheRefreshTookTheValue) {
  ASSERT_EQ(ProductName, "LU2957");
  bus.AddHidBoard();
  MainPanel->USBScanClick();
  ASSERT_EQ(Board.Interface, LinkBridge);
  const QColor Blue(Qt::blue);
  auto RamCell = [](int Addr) { return Lu_RAM->Model->index(Addr / 16, Addr % 16); };
  auto Answer = [](const QString& Digits) {
    SetKeypadRunner([Digits](TLuPopSelHex& K) {
      for (QChar C : Digits) K.ENumKeyPress(C);
    });
  };
  const QModelIndex Word = Lu_Reg2->SWordReg->model()->index(1, 0);
  auto BitName = [](int Row) { return Lu_Reg2->SREG->model()->index(Row, 0); };

  struct Case {
    const char* What;
    std::function<void()> Write;
    int Addr;     // the RAM cell written
    bool Marked;  // in the RAM view, and as its bit register
  };
  const Case Cases[] = {
      {"5A into RAM 000",
       [&] {
         Answer("5A");
         Lu_RAM->SGD->setCurrentIndex(RamCell(0));
         Lu_RAM->SGDDblClick();
       },
       0, true},
      {"3C into RAM 001",
       [&] {
         Answer("3C");
         Lu_RAM->SGD->setCurrentIndex(RamCell(1));
         Lu_RAM->SGDDblClick();
       },
       1, false},
      {"BRG1 = 1234 through the word grid",
       [&] {
         Answer("1234");
         emit Lu_Reg2->SWordReg->doubleClicked(Word);
       },
       1, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Lu_RAM->RAMDataUpdate(true);
    Lu_Reg2->RegDataUpdate(true);
    const uint8_t Before = GetImageByte(C.Addr);
    C.Write();
    ASSERT_NE(GetImageByte(C.Addr), Before) << "the write changed nothing";
    EXPECT_EQ(RamCell(C.Addr).data(Qt::BackgroundRole).value<QColor>() == Blue, C.Marked);
    EXPECT_EQ(RamCell(C.Addr).data(Qt::AccessibleDescriptionRole).toString().contains("changed"), C.Marked);
    EXPECT_EQ(BitName(C.Addr).data(Qt::BackgroundRole).value<QColor>() == Blue, C.Marked);
    EXPECT_NE(Word.data(Qt::BackgroundRole).value<QColor>(), Blue);
    EXPECT_FALSE(RamChanged[1] || RamChanged[2]);
  }
  SetKeypadRunner(nullptr);
}

}  // namespace
