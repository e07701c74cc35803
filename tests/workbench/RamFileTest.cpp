// The .ram snapshot file and the spreadsheet export of the RAM view.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "links/Board.h"
#include "tests/workbench/RamViewFixture.h"
#include "workbench/MainMenu.h"
#include "workbench/RamFile.h"

namespace {

QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteAll(const QString& Path, const QByteArray& Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Bytes);
}

class RamFileTest : public RamViewTest {
 protected:
  QString Path(const char* Name) const { return dir.filePath(Name); }
  QTemporaryDir dir;
};

TEST_F(RamFileTest, FileLayoutOfValuesFlagsColoursAndHints) {
  RamMask[1] = 0;
  SetImageByte(2, 0x3F);
  RamMask[2] = 0x0F;  // saved unmasked
  form->Marks.MarkFlags[0] = true;
  form->Marks.MarkColours[0] = DefaultMarkColour;
  form->Marks.HintFlags[3] = true;
  form->Marks.HintTexts[3] = QStringLiteral("溫度");
  const QList<QByteArray> Lines = FormatRamFile(form->Marks).split('\n');
  ASSERT_EQ(Lines.size(), 2049);  // 2048 lines, each ended
  EXPECT_TRUE(Lines.back().isEmpty());
  EXPECT_EQ(Lines[0], "00\r");
  EXPECT_EQ(Lines[1], "-\r");
  EXPECT_EQ(Lines[2], "3F\r");
  EXPECT_EQ(Lines[511], "00\r");
  EXPECT_EQ(Lines[512], " 1 0\r");  // a marked address in the default grey, no hint
  EXPECT_EQ(Lines[513], "8421504\r");
  EXPECT_EQ(Lines[514], "\r");
  EXPECT_EQ(Lines[515], " 0 0\r");
  EXPECT_EQ(Lines[516], "0\r");
  EXPECT_EQ(Lines[512 + 9], " 0 1\r");
  EXPECT_EQ(Lines[512 + 11], QByteArray::fromHex("b7c5abd7") + "\r");  // code page 950
}

TEST_F(RamFileTest, SaveAndLoadRestoreImageMarksAndHintsWithoutWritingTheChip) {
  ConnectSpecial();
  for (int a = 0; a < 512; ++a) SetImageByte(a, static_cast<uint8_t>(a * 7));
  SetImageByte(600, 0x66);  // beyond the file
  RamMask[0x20] = 0;
  form->Marks.MarkFlags[0x10] = true;
  form->Marks.MarkColours[0x10] = 16711680;
  form->Marks.MarkColours[0x11] = 123;
  form->Marks.HintFlags[0x1FF] = true;
  form->Marks.HintTexts[0x1FF] = QStringLiteral("溫度 probe");
  const RamMarks Saved = form->Marks;
  const auto SavedImage = Board.RamImage;

  ui.FileAnswers = {Path("snap")};  // the default extension is added
  ChildOf<QAction>(form.get(), "SaveRam")->trigger();
  ASSERT_TRUE(QFile::exists(Path("snap.ram")));

  // A value line that is not hex loads as 0; a cell where nothing exists loads as 0.
  QByteArray Bytes = ReadAll(Path("snap.ram"));
  ASSERT_EQ(Bytes.mid(8, 4), "0E\r\n");
  Bytes.replace(8, 2, "3g");  // address 2
  WriteAll(Path("snap.ram"), Bytes);
  SetImageByte(0x20, 0x99);

  for (int a = 0; a < 512; ++a) SetImageByte(a, 0xEE);
  SetImageByte(600, 0x55);
  form->Marks = RamMarks{};
  refreshes = 0;
  ui.FileAnswers = {Path("snap.ram")};
  ChildOf<QAction>(form.get(), "LoadRam")->trigger();

  EXPECT_TRUE(bus.Written().empty());  // nothing went to the chip
  EXPECT_EQ(refreshes, 512);           // every view followed address by address
  EXPECT_EQ(GetImageByte(2), 0);
  EXPECT_EQ(GetImageByte(0x20), 0);
  EXPECT_EQ(GetImageByte(600), 0x55);
  for (int a = 3; a < 512; ++a)
    if (a != 0x20) { ASSERT_EQ(GetImageByte(a), SavedImage[a]) << a; }
  EXPECT_EQ(form->Marks.MarkFlags, Saved.MarkFlags);
  EXPECT_EQ(form->Marks.MarkColours, Saved.MarkColours);
  EXPECT_EQ(form->Marks.HintFlags, Saved.HintFlags);
  EXPECT_EQ(form->Marks.HintTexts, Saved.HintTexts);
  for (int a = 0; a < 256; ++a) ASSERT_FALSE(RamChanged[a]) << a;  // shown without highlight
  EXPECT_EQ(form->CellText(3, 1), "00");
}

// Values loaded from a .ram file are the user's: a reconnect that reads the chip again
// leaves them in the view, a typed write of a cell sends the file's value, and "Read RAM"
// shows the chip's values again.
TEST_F(RamFileTest, LoadedValuesStayAcrossAReconnectUntilWrittenOrReadRam) {
  QString panel0;
  Hooks().StatusText = [&panel0](int Panel, const QString& Text) {
    if (Panel == 0) panel0 = Text;
  };
  SimBoard& b = bus.AddDriverBoard();
  for (int a = 0; a < BridgeFirmware::MemorySize; ++a) b.Firmware.Memory[a] = static_cast<uint8_t>(0xC3 ^ (a & 0x3F));
  Board.Interface = LinkSpecial;
  ProductName = "52R60";
  up->USBConnect();
  ASSERT_EQ(panel0, "USB On Line");
  ASSERT_TRUE(ReadRamIntoImage(*up));
  ASSERT_EQ(form->CellText(1, 5), "C3");  // address 0x40

  for (int a = 0; a < 512; ++a) SetImageByte(a, 0x33);
  form->SaveRamFile(Path("plan.ram"));
  ASSERT_TRUE(ReadRamIntoImage(*up));
  form->LoadRamFile(Path("plan.ram"));
  ASSERT_TRUE(ui.Messages.isEmpty());

  b.FailTransfer(1);  // the link check's identification: the board is taken anew and read
  up->CheckUsbLink();
  ASSERT_EQ(panel0, "USB On Line");
  int shown = 0;
  for (int row = 1; row <= 16; ++row)
    for (int col = 1; col <= 16; ++col) shown += form->CellText(col, row) == "33";
  EXPECT_EQ(shown, 256) << "loaded values the reconnect replaced";

  SelectCell(1, 5);
  Type(Qt::Key_Return, "\r");
  EXPECT_EQ(b.Firmware.Memory[0x40], 0x33) << "the typed write sent another value than the cell's";
  EXPECT_EQ(form->CellText(1, 5), "33");

  ASSERT_TRUE(ReadRamIntoImage(*up));
  EXPECT_EQ(form->CellText(2, 5), "C2");  // address 0x41: the chip's again
  b.FailTransfer(1);
  up->CheckUsbLink();
  EXPECT_EQ(form->CellText(2, 5), "C2");
}

TEST_F(RamFileTest, AFileThatDoesNotParseReplacesNothing) {
  QString Error;
  ASSERT_TRUE(WriteRamFile(Path("good.ram"), form->Marks, Error));
  const QByteArray Good = ReadAll(Path("good.ram"));
  // The same with a hint at the last address.
  const QByteArray Hinted = Good.left(Good.size() - 2) + "probe\r\n";
  struct Case {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
      {"colour not a number", QByteArray(Good).replace(Good.lastIndexOf(" 0 0\r\n0\r\n"), 10, " 0 0\r\nblue\r\n")},
      {"one flag", QByteArray(Good).replace(Good.lastIndexOf(" 0 0\r\n"), 6, " 1\r\n")},
      {"truncated", Good.left(Good.size() - 8)},
      {"the last two lines missing", Good.left(Good.lastIndexOf(" 0 0\r\n") + 6)},
      {"the last hint cut off", Hinted.left(Hinted.size() - 4)},
      {"empty", QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteAll(Path("bad.ram"), c.Bytes);
    SetImageByte(5, 0x42);
    form->Marks.MarkFlags[5] = true;
    ui.Messages.clear();
    refreshes = 0;
    form->LoadRamFile(Path("bad.ram"));
    ASSERT_EQ(ui.Messages.size(), 1);
    EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);
    EXPECT_EQ(GetImageByte(5), 0x42);
    EXPECT_TRUE(form->Marks.MarkFlags[5]);
    EXPECT_EQ(refreshes, 0);
  }
  EXPECT_TRUE(ui.Messages[0].Text.contains("The file is empty")) << ui.Messages[0].Text.toStdString();

  // Read as a RAM file: the last, empty hint line trimmed by an editor; other line ends;
  // an end-of-file mark.
  const QByteArray Trimmed = Good.left(Good.size() - 2);
  ASSERT_TRUE(Trimmed.endsWith("\r\n") && !Trimmed.endsWith("\r\n\r\n"));
  for (const QByteArray& Bytes : {Trimmed, Trimmed.left(Trimmed.size() - 2), QByteArray(Good).replace("\r\n", "\r"),
                                  Good + "\x1A" + "junk\r\n", Hinted, Hinted + "\x1A"}) {
    RamFileData Data;
    EXPECT_TRUE(ParseRamFile(Bytes, Data, Error)) << Error.toStdString();
  }
  // Spacing in the flag and colour lines is tolerated; a flag is set by 1 alone.
  QByteArray Spaced = QByteArray(Good).replace(Good.lastIndexOf(" 0 0\r\n0\r\n"), 10, "1   1\r\n  77 \r\n");
  Spaced.replace(Spaced.indexOf(" 0 0\r\n"), 6, " 2 -1\r\n");  // address 0
  RamFileData Data;
  ASSERT_TRUE(ParseRamFile(Spaced, Data, Error)) << Error.toStdString();
  EXPECT_TRUE(Data.MarkFlags[511] && Data.HintFlags[511]);
  EXPECT_EQ(Data.MarkColours[511], 77);
  EXPECT_FALSE(Data.MarkFlags[0]);
  EXPECT_FALSE(Data.HintFlags[0]);
}

// Hints in bytes that are no code page 950 text come back from a load and a save as they
// were; a hint the engineer changed is written as its new text.
TEST_F(RamFileTest, HintBytesThatAreNoTextSurviveALoadAndASave) {
  const QByteArray NoText("\x80\xFF\xA4");
  form->Marks.HintFlags[7] = true;
  form->Marks.HintTexts[7] = QStringLiteral("溫度");
  form->Marks.HintFlags[8] = true;
  form->Marks.HintTexts[8] = QStringLiteral("x");
  form->Marks.HintTexts[9] = QStringLiteral("y");
  QByteArray Stored = FormatRamFile(form->Marks);
  Stored.replace("\r\nx\r\n", "\r\n" + NoText + "\r\n").replace("\r\ny\r\n", "\r\nT " + NoText + " C\r\n");
  WriteAll(Path("stored.ram"), Stored);

  form->Marks = RamMarks{};
  form->LoadRamFile(Path("stored.ram"));
  ASSERT_TRUE(ui.Messages.isEmpty());
  form->SaveRamFile(Path("saved.ram"));
  EXPECT_EQ(ReadAll(Path("saved.ram")), Stored);

  form->Marks.SetHint(8, QStringLiteral("new"));
  form->SaveRamFile(Path("saved.ram"));
  EXPECT_EQ(ReadAll(Path("saved.ram")), QByteArray(Stored).replace("\r\n" + NoText + "\r\n", "\r\nnew\r\n"));
}

TEST_F(RamFileTest, OverwriteQuestionAndFailedSaveLeaveTheFileAlone) {
  WriteAll(Path("old.ram"), "old");
  ui.FileAnswers = {Path("old.ram")};
  ui.AskAnswers = {false};
  form->SaveRamClick();
  // One question, the program's own, as a warning: the dialog asks none.
  EXPECT_EQ(ui.DialogAsksOverwrite, QList<bool>{false});
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages.back().Text, "File " + Path("old.ram") + " exist! Overwrite?");
  EXPECT_EQ(ui.Messages.back().Kind, BlockingUi::Icon::Warning);
  EXPECT_EQ(ReadAll(Path("old.ram")), "old");

  ui.Messages.clear();
  form->SaveRamFile(Path("missing/folder/x.ram"));
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);

  ui.FileAnswers = {Path("old.ram")};
  ui.AskAnswers = {true};
  form->SaveRamClick();
  EXPECT_EQ(ReadAll(Path("old.ram")).count('\n'), 2048);
}

TEST_F(RamFileTest, ExportCellsPlaceValuesAndHexTexts) {
  SetImageByte(0, 0x3F);
  SetImageByte(15, 0x0F);
  SetImageByte(16, 0x10);
  SetImageByte(496, 0xFE);
  RamMask[17] = 0;
  SetImageByte(17, 0x99);
  RamMask[0] = 0x01;  // exported unmasked
  const std::vector<XlsxCell> Cells = RamExportCells();
  ASSERT_EQ(Cells.size(), 1024u);
  auto At = [&](int Row, int Col) -> std::variant<double, QString> {
    for (const XlsxCell& C : Cells)
      if (C.Row == Row && C.Column == Col) return C.Value;
    ADD_FAILURE() << "no cell " << Row << "," << Col;
    return QString();
  };
  EXPECT_EQ(At(3, 3), (std::variant<double, QString>(63.0)));     // C3: address 0
  EXPECT_EQ(At(3, 18), (std::variant<double, QString>(15.0)));    // R3: address 15
  EXPECT_EQ(At(4, 3), (std::variant<double, QString>(16.0)));     // C4: address 16
  EXPECT_EQ(At(3, 20), (std::variant<double, QString>(QString("3Fh"))));  // T3
  EXPECT_EQ(At(34, 3), (std::variant<double, QString>(254.0)));   // C34: address 496
  EXPECT_EQ(At(4, 4), (std::variant<double, QString>(QString("-"))));
  EXPECT_EQ(At(4, 21), (std::variant<double, QString>(QString("-"))));
  for (const XlsxCell& C : Cells) {
    ASSERT_TRUE(C.Row >= 3 && C.Row <= 34);
    ASSERT_TRUE((C.Column >= 3 && C.Column <= 18) || (C.Column >= 20 && C.Column <= 35));
  }
}

TEST_F(RamFileTest, ExcelExportLeavesOnlyTheSheetItNames) {
  // The exports go to the temporary folder: one of the test's own.
  QTemporaryDir Tmp;
  const QByteArray SavedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(Tmp.path()));
  const auto Files = [&Tmp] { return QDir(Tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };

  ChildOf<QAction>(form.get(), "Excel1")->trigger();
  ASSERT_EQ(ui.Opened.size(), 1);
  EXPECT_TRUE(ui.Messages.isEmpty());
  const QByteArray Xlsx = ReadAll(ui.Opened[0]);
  EXPECT_TRUE(Xlsx.startsWith("PK"));
  EXPECT_TRUE(Xlsx.contains("xl/worksheets/sheet1.xml"));
  EXPECT_EQ(Files(), QStringList{QFileInfo(ui.Opened[0]).fileName()});

  // No program for it: the engineer is told where the sheet is, as information.
  ui.DesktopOpens = false;
  form->Excel1Click();
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Information);
  EXPECT_TRUE(ui.Messages[0].Text.contains(QDir::toNativeSeparators(ui.Opened[1])));
  EXPECT_TRUE(QFile::exists(ui.Opened[1]));
  EXPECT_EQ(Files().size(), 2);

  // A sheet that cannot be written leaves nothing behind (a file where the folder should be).
  WriteAll(Path("not-a-folder"), "x");
  qputenv("TMPDIR", QFile::encodeName(Path("not-a-folder")));
  ui.Messages.clear();
  form->Excel1Click();
  ASSERT_EQ(ui.Messages.size(), 1);
  EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Error);
  EXPECT_EQ(Files().size(), 2);
  qputenv("TMPDIR", SavedTmp);
  if (SavedTmp.isNull()) qunsetenv("TMPDIR");

  QString Error;
  EXPECT_FALSE(WriteXlsxSheet(Path("no/such/folder/x.xlsx"), "USER Data", {}, Error));
  EXPECT_FALSE(Error.isEmpty());
}

}  // namespace
