// The step-table files: byte-exact round trips, the loaders' fixed positions and defaults,
// "Download Reg" as it runs across the event loop, and file errors through the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "app/StepTableCommands.h"
#include "links/Board.h"
#include "links/LinkHooks.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepRun.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "platform/LongOperation.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
#include "tests/common/FakeBoardLink.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/StepTables.h"

namespace {

QByteArray Lines(std::initializer_list<const char*> L) {
  QByteArray text;
  for (const char* s : L) text.append(s).append("\r\n");
  return text;
}

QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

void WaitForRegDownload() {
  for (int turns = 0; RegDownloadRunning() && turns < 100000; ++turns) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The three windows that own the grids, alone, in a temporary program folder.
class StepTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    savedDir = AppDir;
    AppDir = dir.path() + "/";
    savedHooks = Hooks();
    Hooks().StatusText = [this](int Panel, const QString& Text) {
      if (Panel == 0) status.push_back(Text);
    };
    SetUi(&ui);
    FLUKE = new TFLUKE;
    FPower = new TFPower;
    TMP = new TTMP(Anx, *FLUKE, *FPower);
    Sweep.emplace(TMP);
  }
  void TearDown() override {
    WaitForRegDownload();
    delete TMP;
    delete FPower;
    delete FLUKE;
    TMP = nullptr;
    FPower = nullptr;
    FLUKE = nullptr;
    SetUi(nullptr);
    Hooks() = savedHooks;
    AppDir = savedDir;
  }

  QString File(const char* Name) const { return dir.filePath(QString::fromLatin1(Name)); }
  void SetRows(int N) { Sweep->EModenum->setText(QString::number(N)); }
  void LoadReg() {
    DownloadRegTables();
    WaitForRegDownload();
  }
  QString Reg(int Col, int Row) const { return Cell(Sweep->RegChg, Col, Row); }

  QTemporaryDir dir;
  QString savedDir;
  LinkHooks savedHooks;
  ScriptedUi ui;
  std::vector<QString> status;
  FakeBoardLink Link;
  TAnxADC Anx{Link};
  std::optional<SweepControls> Sweep;
};

// "輸入" in code page 950.
const char* const Cp950Input = "\xBF\xE9\xA4J";
// Bytes that are no code page 950 text: a lone high byte, one that no table has, and a lead
// byte without its second byte.
const char* const NoText = "\x80\xFF\xA4";

TEST_F(StepTablesTest, InstrumentListsRoundTripByteForByte) {
  struct Case {
    const char* file;
    void (*load)();
    void (*save)();
    QByteArray golden;
  };
  const std::vector<Case> cases{
      // Steps with gaps between them; a command that is no text survives.
      {FlukeTableFile, &DownloadFlukeTable, &SaveFlukeTable,
       Lines({"   1OUT 100 mV ,0 Hz ", "0003OPER", "  12OUT 1 V, 50 Hz", "   5"}) + "   6OUT " + NoText + "\r\n"},
      // The power supply keeps a step of A; a command in the file's code page survives, and
      // one that is no text.
      {PowerTableFile, &DownloadPowerTable, &SavePowerTable,
       Lines({"   1VOLT 1.5", "   AOUTP OFF", "   2" , "  1F"}) + QByteArray("   3") + Cp950Input + "\r\n   4" +
           NoText + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteAll(File(c.file), c.golden);
    c.load();
    QFile::remove(File(c.file));
    c.save();
    EXPECT_EQ(ReadAll(File(c.file)), c.golden);
  }
  // Each line in the row its step names; one that names no later row in the next.
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 2), "");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 3), "0003");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 2, 3), "OPER");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 12), "12");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 13), "5");
  EXPECT_EQ(Cell(PowerList(FPower), 1, 2), "A");
  EXPECT_EQ(Cell(PowerList(FPower), 2, 5), QStringLiteral("輸入"));

  // A command changed after the download is written as its new text.
  SetCell(FlukeList(FLUKE), 2, 14, QStringLiteral("OUT 2 V"));
  SaveFlukeTable();
  EXPECT_TRUE(ReadAll(File(FlukeTableFile)).endsWith("   6OUT 2 V\r\n"));
}

// A saved list keeps only the rows that set the instrument; a download puts each line back
// in the row its step number names, so step 2 does not send step 4's command. A list
// whose steps repeat or go down loads row after row, as before.
TEST_F(StepTablesTest, AListWithGapsComesBackInItsRows) {
  struct List {
    const char* Name;
    QTableWidget* Grid;
    void (*Save)();
    void (*Load)();
  };
  const List Lists[] = {{"calibrator", FlukeList(FLUKE), &SaveFlukeTable, &DownloadFlukeTable},
                        {"power supply", PowerList(FPower), &SavePowerTable, &DownloadPowerTable}};
  struct Case {
    const char* Name;
    std::vector<std::pair<int, const char*>> Steps;  // row and its "Step" text
  };
  const Case Cases[] = {
      {"rows 1 and 4", {{1, "1"}, {4, "4"}}},
      {"rows 2, 3 and 7", {{2, "2"}, {3, "3"}, {7, "7"}}},
      {"every row flagged 1", {{1, "1"}, {2, "1"}, {3, "1"}}},
      {"steps numbered from 1 in rows 1 and 4", {{1, "1"}, {4, "2"}}},
  };
  for (const List& L : Lists)
    for (const Case& C : Cases) {
      SCOPED_TRACE(L.Name);
      SCOPED_TRACE(C.Name);
      TMP->Modenum();
      for (int r = 1; r <= 8; ++r) {
        SetCell(L.Grid, 1, r, QString());
        SetCell(L.Grid, 2, r, QString());
      }
      for (const auto& [Row, Step] : C.Steps) {
        SetCell(L.Grid, 1, Row, QString::fromLatin1(Step));
        SetCell(L.Grid, 2, Row, QStringLiteral("OUT %1 V").arg(Row));
      }
      L.Save();
      L.Load();
      // Where the steps are the rows (or all 1) every command is back in its row; steps
      // numbered 1, 2 in rows 1 and 4 load into rows 1 and 2.
      int Next = 0;
      for (const auto& [Row, Step] : C.Steps) {
        const int Expected = std::max(QByteArray(Step).toInt(), Next + 1);
        Next = Expected;
        EXPECT_EQ(Cell(L.Grid, 1, Expected), QString::fromLatin1(Step)) << Row;
        EXPECT_EQ(Cell(L.Grid, 2, Expected), QStringLiteral("OUT %1 V").arg(Row)) << Row;
      }
      int Filled = 0;
      for (int r = 1; r <= 8; ++r) Filled += Cell(L.Grid, 2, r).isEmpty() ? 0 : 1;
      EXPECT_EQ(Filled, static_cast<int>(C.Steps.size()));
    }
}

TEST_F(StepTablesTest, SavingSkipsStepsThatAreNotNonZeroHex) {
  const char* steps[] = {"1", "", "0", "2", "x"};
  for (int r = 1; r <= 5; ++r) {
    SetCell(FlukeList(FLUKE), 1, r, QString::fromLatin1(steps[r - 1]));
    SetCell(FlukeList(FLUKE), 2, r, QStringLiteral("CMD%1").arg(r));
  }
  SaveFlukeTable();
  EXPECT_EQ(ReadAll(File(FlukeTableFile)), Lines({"   1CMD1", "   2CMD4"}));

  DownloadFlukeTable();
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 1), "1");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 2, 2), "CMD4");
  for (int r = 3; r <= 5; ++r)
    EXPECT_TRUE(Cell(FlukeList(FLUKE), 1, r).isEmpty() && Cell(FlukeList(FLUKE), 2, r).isEmpty());
}

TEST_F(StepTablesTest, LoadersReadFixedPositionsAndSkipAsTheirListSays) {
  // A step without a leading decimal number: the calibrator skips it, the power supply
  // takes every line, even one without a step or shorter than the step field. Lone CR
  // line ends; nothing after the end-of-file mark.
  WriteAll(File(FlukeTableFile), Lines({"   AOUT A", "0000ZERO", "x1y2REST", "  7"}).replace("\r\n", "\r"));
  WriteAll(File(PowerTableFile), Lines({"   AOUT A", "    NO STEP", "1"}) + "\x1A" + "   9AFTER\r\n");
  SetCell(FlukeList(FLUKE), 2, 4, QStringLiteral("old"));
  DownloadFlukeTable();
  DownloadPowerTable();

  // The hex digits of "x1y2", in order, into the row they name; 7 names no later row.
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 1), "");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 12), "12");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 2, 12), "REST");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 13), "7");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 2, 13), "");
  EXPECT_EQ(Cell(FlukeList(FLUKE), 2, 4), "");  // cleared before loading

  EXPECT_EQ(Cell(PowerList(FPower), 1, 1), "A");
  EXPECT_EQ(Cell(PowerList(FPower), 1, 2), "");
  EXPECT_EQ(Cell(PowerList(FPower), 2, 2), "NO STEP");
  EXPECT_EQ(Cell(PowerList(FPower), 1, 3), "1");
  EXPECT_EQ(Cell(PowerList(FPower), 2, 4), "");

  // A missing file leaves the list cleared and reports nothing.
  QFile::remove(File(FlukeTableFile));
  DownloadFlukeTable();
  EXPECT_EQ(Cell(FlukeList(FLUKE), 1, 1), "");
  EXPECT_TRUE(ui.Messages.isEmpty());
}

const QByteArray RegisterGolden = Lines({"  31  32  37                            ",
                                         "  0A  FF   1                            ",
                                         "  0B  FE 1A3                            "});
const QByteArray DelayGolden = Lines({"    15", "     3"});
const QByteArray AcmGolden = Lines({"   2.4", "  1.25"});

TEST_F(StepTablesTest, RegisterTablesRoundTripByteForByte) {
  WriteAll(File(RegisterTableFile), RegisterGolden);
  WriteAll(File(DelayTableFile), DelayGolden);
  WriteAll(File(AcmTableFile), AcmGolden);
  LoadReg();
  EXPECT_EQ(TMP->RegCount, 3);
  EXPECT_EQ(TMP->StepCount, 2);
  EXPECT_EQ(Reg(3, 2), "1A3");
  EXPECT_EQ(Reg(12, 2), "1.25");

  for (const char* f : {RegisterTableFile, DelayTableFile, AcmTableFile}) QFile::remove(File(f));
  SaveRegTables();
  EXPECT_EQ(ReadAll(File(RegisterTableFile)), RegisterGolden);
  EXPECT_EQ(ReadAll(File(DelayTableFile)), DelayGolden);
  EXPECT_EQ(ReadAll(File(AcmTableFile)), AcmGolden);
}

TEST_F(StepTablesTest, DownloadRegReportsEachLineThenReshapesTheResults) {
  WriteAll(File(RegisterTableFile), RegisterGolden);
  WriteAll(File(DelayTableFile), DelayGolden);
  WriteAll(File(AcmTableFile), AcmGolden);
  DownloadRegTables();
  // The lines come in on later turns of the event loop.
  EXPECT_TRUE(RegDownloadRunning());
  EXPECT_TRUE(status.empty());
  WaitForRegDownload();
  EXPECT_EQ(status, (std::vector<QString>{"Download Register Value - 1", "Download Register Value - 2",
                                           "Download Register Value - 3", "Download Register Value OK !!!"}));

  QTableWidget* d = Sweep->TMPData;
  EXPECT_EQ(d->columnCount(), 3);
  EXPECT_EQ(d->rowCount(), 2);
  EXPECT_EQ(Cell(d, 1, 0), "D - 1");
  EXPECT_EQ(Cell(d, 2, 0), "D - 2");
  EXPECT_EQ(Cell(d, 0, 1), "1");  // the row numbers stay
}

TEST_F(StepTablesTest, SaveRegCountsAddressesAndStepsUpToTheFirstGap) {
  TMP->Modenum();
  const char* addr[] = {"31", "32", "37", "0", "40"};
  for (int k = 1; k <= 5; ++k) SetCell(Sweep->RegChg, k, 0, QString::fromLatin1(addr[k - 1]));
  SetCell(Sweep->RegChg, 1, 1, QStringLiteral("1"));
  SetCell(Sweep->RegChg, 1, 2, QStringLiteral("g2"));  // holds a hex digit
  SetCell(Sweep->RegChg, 5, 2, QStringLiteral("77"));
  SetCell(Sweep->RegChg, 11, 2, QStringLiteral("123456"));
  SetCell(Sweep->RegChg, 1, 4, QStringLiteral("5"));  // after the gap in row 3
  SaveRegTables();
  EXPECT_EQ(TMP->RegCount, 3);
  EXPECT_EQ(TMP->StepCount, 2);
  EXPECT_EQ(ReadAll(File(RegisterTableFile)), Lines({"  31  32  37                            ",
                                                     "   1                                    ",
                                                     "  g2                                    "}));
  EXPECT_EQ(ReadAll(File(DelayTableFile)), Lines({"      ", "123456"}));

  // Only the low 16 bits of an address count: 10000 ends the columns too.
  SetCell(Sweep->RegChg, 2, 0, QStringLiteral("10000"));
  SaveRegTables();
  EXPECT_EQ(TMP->RegCount, 1);
}

// A text longer than its field would come back as another one ("12345" as step "1234" with
// the command "5..."): typing it is refused, and so is saving a table that holds one.
TEST_F(StepTablesTest, AStepTextLongerThanItsFieldIsRefusedWhenTypedAndWhenSaved) {
  TMP->Modenum();
  for (int k = 1; k <= 3; ++k) SetCell(Sweep->RegChg, k, 0, QString::number(30 + k));
  const struct {
    const char* Name;
    QTableWidget* Grid;
    int Col, Row;
    QString Fits, TooLong;
    void (*Save)();
    const char* Named;               // the file the refusal names
    std::vector<const char*> Files;  // none of them may change
  } Cases[] = {
      {"Fluke step", FlukeList(FLUKE), 1, 1, "1234", "12345", &SaveFlukeTable, FlukeTableFile, {FlukeTableFile}},
      {"Power step", PowerList(FPower), 1, 1, "FFFF", "0FFFF", &SavePowerTable, PowerTableFile, {PowerTableFile}},
      {"register value", Sweep->RegChg, 3, 1, "FFFF", QStringLiteral("輸入F"), &SaveRegTables, RegisterTableFile,
       {RegisterTableFile, DelayTableFile, AcmTableFile}},
      {"address", Sweep->RegChg, 2, 0, "0032", "00032", &SaveRegTables, RegisterTableFile,
       {RegisterTableFile, DelayTableFile, AcmTableFile}},
      {"delay", Sweep->RegChg, DelayColumn, 1, "999999", "1000000", &SaveRegTables, DelayTableFile,
       {RegisterTableFile, DelayTableFile, AcmTableFile}},
      {"reference voltage", Sweep->RegChg, AcmColumn, 1, "2.4000", "2.40000", &SaveRegTables, AcmTableFile,
       {RegisterTableFile, DelayTableFile, AcmTableFile}},
  };
  TMP->show();
  FLUKE->show();
  FPower->show();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetCell(C.Grid, 1, 1, QStringLiteral("1"));  // a step to save
    SetCell(C.Grid, C.Col, C.Row, QString());
    // Typed into the grid: the editor commits with Enter.
    const auto Type = [&C](const QString& Text) {
      C.Grid->edit(C.Grid->model()->index(C.Row, C.Col));
      auto* Editor = C.Grid->viewport()->findChild<QLineEdit*>();
      ASSERT_NE(Editor, nullptr);
      Editor->setText(Text);
      QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(Editor, &Enter);
      // The commit is queued, and the message after it.
      for (int Turn = 0; Turn < 3; ++Turn) QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ui.Messages.clear();
    Type(C.Fits);
    EXPECT_EQ(Cell(C.Grid, C.Col, C.Row), C.Fits);
    EXPECT_TRUE(ui.Messages.isEmpty());
    Type(C.TooLong);
    EXPECT_EQ(Cell(C.Grid, C.Col, C.Row), C.Fits);
    ASSERT_EQ(ui.Messages.size(), 1);
    EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Warning);
    EXPECT_TRUE(ui.Messages[0].Text.contains(C.TooLong));

    // Set by other means, the long text stops the save before any file changes.
    for (const char* F : C.Files) WriteAll(File(F), "old\r\n");
    SetCell(C.Grid, C.Col, C.Row, C.TooLong);
    try {
      C.Save();
      ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(C.Named)) << e.what();
    }
    for (const char* F : C.Files) EXPECT_EQ(ReadAll(File(F)), "old\r\n") << F;
    SetCell(C.Grid, C.Col, C.Row, C.Fits);
  }
}

TEST_F(StepTablesTest, DownloadRegTakesGarbledAndShortLinesAsTheirPositionsSay) {
  SetRows(5);
  TMP->Modenum();
  SetCell(Sweep->RegChg, 4, 0, QStringLiteral("55"));  // an address the file does not give
  SetCell(Sweep->RegChg, 11, 5, QStringLiteral("99"));  // cleared by the download
  // Field 2 of the address line is blank: the old cell (empty) stays.
  WriteAll(File(RegisterTableFile), Lines({"  31    x3y7", "0x1A  2", "   1", "   2", "   3", "   4"}));
  WriteAll(File(DelayTableFile), Lines({"   1.5", "    xy", " 12A"}));
  LoadReg();
  EXPECT_EQ(Reg(1, 0), "31");
  EXPECT_EQ(Reg(2, 0), "");
  EXPECT_EQ(Reg(3, 0), "37");
  EXPECT_EQ(Reg(4, 0), "55");
  EXPECT_EQ(TMP->RegCount, 1);  // column 2's address is empty
  EXPECT_EQ(Reg(1, 1), "01A");
  EXPECT_EQ(Reg(2, 1), "2");
  EXPECT_EQ(Reg(3, 1), "");
  EXPECT_EQ(TMP->StepCount, 5);

  // 1.5 reads as 15, no digits as 0, and the steps the file does not reach wait 15 s.
  EXPECT_EQ(Reg(11, 1), "15");
  EXPECT_EQ(Reg(11, 2), "0");
  EXPECT_EQ(Reg(11, 3), "12");
  EXPECT_EQ(Reg(11, 4), "15");
  EXPECT_EQ(Reg(11, 5), "15");
  // Without ACM.txt column 12 stays empty and the last line's text stays in the panel.
  EXPECT_EQ(Reg(12, 1), "");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), "Download Register Value - 5");
}

TEST_F(StepTablesTest, DownloadRegReadsOnlyTheAddressesAndStepRows) {
  SetRows(3);
  WriteAll(File(RegisterTableFile), Lines({"  31", "   1", "   2", "   3", "   4", "   5"}));
  WriteAll(File(DelayTableFile), Lines({"     1"}));
  WriteAll(File(AcmTableFile), Lines({"  2.40", "    zz", "   .5"}));
  LoadReg();
  EXPECT_EQ(Sweep->RegChg->rowCount(), 4);
  EXPECT_EQ(Reg(1, 3), "3");
  EXPECT_EQ(TMP->StepCount, 3);
  EXPECT_EQ(status[status.size() - 2], "Download Register Value - 3");
  EXPECT_EQ(status.back(), "Download Register Value OK !!!");
  // A line that reads as no number repeats the value before it.
  EXPECT_EQ(Reg(12, 1), "2.4");
  EXPECT_EQ(Reg(12, 2), "2.4");
  EXPECT_EQ(Reg(12, 3), "0.5");
  EXPECT_EQ(Reg(11, 2), "15");
}

TEST_F(StepTablesTest, MissingRegisterFileFailsAfterClearingTheSteps) {
  TMP->Modenum();
  SetCell(Sweep->RegChg, 1, 0, QStringLiteral("31"));
  SetCell(Sweep->RegChg, 1, 1, QStringLiteral("AA"));
  SetCell(Sweep->RegChg, 12, 1, QStringLiteral("2.4"));
  WriteAll(File(DelayTableFile), Lines({"     7"}));
  EXPECT_THROW(DownloadRegTables(), InOutError);
  EXPECT_FALSE(RegDownloadRunning());
  EXPECT_EQ(Reg(1, 0), "31");
  EXPECT_EQ(Reg(1, 1), "");
  EXPECT_EQ(Reg(11, 1), "");  // Delay.txt was not read
  EXPECT_EQ(Reg(12, 1), "");
}

TEST_F(StepTablesTest, RunningDownloadCannotBeRestartedAndStopsWhenAsked) {
  SetRows(2000);
  QByteArray text("  31\r\n");
  for (int i = 1; i <= 2000; ++i) text += QByteArray::number(i % 256, 16).rightJustified(4, ' ') + "\r\n";
  WriteAll(File(RegisterTableFile), text);
  WriteAll(File(DelayTableFile), Lines({"     9"}));
  DownloadRegTables();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(RegDownloadRunning());
  EXPECT_EQ(LongOperation::Running(), 1);
  const QString loaded = Reg(1, 2);
  ASSERT_FALSE(loaded.isEmpty());

  DownloadRegTables();  // ignored: it would clear what is loading
  EXPECT_EQ(Reg(1, 2), loaded);
  // Nor does a run start on the table while it loads.
  Sweep->TTest->click();
  Sweep->TBg->click();
  EXPECT_FALSE(TMP->Sweep().Active());
  EXPECT_FALSE(TMP->Running);

  LongOperation::StopAll();
  WaitForRegDownload();
  EXPECT_FALSE(RegDownloadRunning());
  EXPECT_EQ(LongOperation::Running(), 0);
  EXPECT_EQ(Reg(1, 2000), "");
  EXPECT_EQ(Reg(11, 1), "");  // a stopped download reads no further file
}

// Through the File menu of the whole program: file errors come up as messages, and a
// table download sends nothing to the board.
class StepMenuTest : public ProgramTest {};

TEST_F(StepMenuTest, FileErrorsAreReportedAndNothingGoesToTheBoard) {
  ConnectBoard();
  // As a chip description with "#REGISTERTEST" shows them.
  for (QAction* a : {MainPanel->DownloadReg1, MainPanel->SaveFluke1}) a->setVisible(true);
  const size_t writes = bus.Written().size();
  MainPanel->DownloadReg1->trigger();
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);
  EXPECT_TRUE(ui.Messages[0].Text.contains("Register.txt"));

  WriteAll(dir.filePath("Register.txt"), Lines({"  31  32", "  01  02", "  03  04"}));
  MainPanel->DownloadReg1->trigger();
  EXPECT_FALSE(MainPanel->DownloadReg1->isEnabled());
  WaitForRegDownload();
  EXPECT_FALSE(RegDownloadRunning());
  EXPECT_TRUE(MainPanel->DownloadReg1->isEnabled());
  EXPECT_EQ(Cell(SweepControls(TMP).RegChg, 2, 2), "04");
  EXPECT_EQ(MainPanel->StatusText(0), "Download Register Value - 3");
  EXPECT_EQ(bus.Written().size(), writes);

  // A folder that cannot take the file.
  const QString kept = AppDir;
  AppDir = dir.filePath("missing") + "/";
  SetCell(FlukeList(FLUKE), 1, 1, QStringLiteral("2"));
  MainPanel->SaveFluke1->trigger();
  AppDir = kept;
  ASSERT_EQ(ui.Messages.size(), 2);
  EXPECT_EQ(ui.Messages[1].Kind, BlockingUi::Icon::Error);
}

}  // namespace
