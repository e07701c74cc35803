// The settings file LuADC.cfg: its layout, the reader's token rules, and what a start-up
// and a close of the whole program do with it.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgramBlock.h"
#include "app/WindowSettings.h"
#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/TOption.h"
#include "measurement/CaptureData.h"
#include "measurement/TAnxADC.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowControls.h"
#include "workbench/Settings.h"
#include "workbench/TADCForm.h"
#include "workbench/TMainPanel.h"

namespace {

QByteArray Lines(std::initializer_list<const char*> L) {
  QByteArray text;
  for (const char* s : L) text.append(s).append("\r\n");
  return text;
}

// A file as the program writes it back after reading it: the port indexes, the averaged
// trace and the optocoupler box already hold what a read leaves, and the empty CFunADC
// list has no selection.
const QByteArray Golden = Lines({
    "LU2957 OKTAVIN HID V1.2",
    "   0   5  15   5   0",
    "TRUE", "FALSE", "TRUE", "FALSE", "FALSE", "TRUE",
    " 2",
    " 3",
    "1",
    "12",
    "   5  10",
    "FALSE",
    "  -1",
    "   2",
    "  123456   54321",
    "  10  20  30  40  50 255",
    "   1   2   3   4   5   6",
    "   1",
    "  12",
    "   1",
    "2.048",
    "   3",
    "   1",
    "   800     1",
});

SettingsRecord Parse(const QByteArray& Text, bool* TitleOk = nullptr) {
  TextReader F(Text, QStringLiteral("LuADC.cfg"));
  SettingsRecord R;
  const bool ok = ReadSettings(F, R);
  if (TitleOk) *TitleOk = ok;
  return R;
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

}  // namespace

TEST(SettingsFile, TheGoldenTextReadsAndWritesBackByteForByte) {
  bool titleOk = false;
  const SettingsRecord R = Parse(Golden, &titleOk);
  ASSERT_TRUE(titleOk);
  EXPECT_EQ(R.Groups, SettingsGroups);
  EXPECT_EQ(R.CalValue, 123456);
  EXPECT_EQ(R.ScalePreset[5], 255);
  EXPECT_EQ(R.CFunADC, -1);
  EXPECT_EQ(R.Vref, "2.048");
  EXPECT_EQ(R.Gv, 800);
  EXPECT_EQ(FormatSettings(R), Golden);
}

TEST(SettingsFile, NumbersAreTokensAcrossLineEndsAndFlagsAreWholeLines) {
  // Line 2 split over two lines: the missing numbers come from the next line, and the
  // rest of that line (99) is skipped.
  const SettingsRecord R = Parse(Lines({"LU2957 OKTAVIN HID V1.2", "   1   2", "  15   5   0  99", "true",
                                        "TrUe", "1", "", "TRUE ", "FALSE", " 7", " 1"}));
  EXPECT_EQ(R.ChipIndex, 1);
  EXPECT_EQ(R.Interface, 2);
  EXPECT_EQ(R.ComIndex, 15);
  EXPECT_EQ(R.ParityIndex, 0);
  EXPECT_EQ(R.Switch, (std::array<bool, 6>{true, true, false, false, false, false}));
  EXPECT_EQ(R.RegPage, 7);
  EXPECT_EQ(R.RamBank, 1);
  // The file ends after line 10: the groups after it are not read.
  EXPECT_EQ(R.Groups, 3);
}

TEST(SettingsFile, AGroupCutShortReadsItsMissingValuesAsZeroOrEmpty) {
  QByteArray text = Golden.left(Golden.indexOf("   5  10"));
  text.append("   5");  // line 13 holds one number, then the file ends
  const SettingsRecord R = Parse(text);
  EXPECT_EQ(R.Groups, 5);
  EXPECT_EQ(R.NPointIndex, 5);
  EXPECT_EQ(R.ScaleIndex, 0);
  EXPECT_FALSE(R.AverageTrace);
}

TEST(SettingsFile, AForeignTitleReadsNothingAndABadNumberIsAnIOError) {
  bool titleOk = true;
  const SettingsRecord foreign = Parse(QByteArray(Golden).replace("LU2957", "lu2957"), &titleOk);
  EXPECT_FALSE(titleOk);
  EXPECT_EQ(foreign.Groups, 0);

  TextReader F(QByteArray(Golden).replace(" 2\r\n 3\r\n", " 2\r\n 3x\r\n"), QStringLiteral("LuADC.cfg"));
  SettingsRecord R;
  EXPECT_THROW(ReadSettings(F, R), InOutError);
  EXPECT_EQ(R.Groups, 2);  // line 2 and the flags were read before line 10
}

// The whole program in a temporary program folder.
class SettingsProgramTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    SetUi(&ui);
    Chip = ChipModel{};
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    if (MainPanel) DestroyForms();
    SetUi(nullptr);
    SimTest::TearDown();
  }

  QString Cfg() const { return dir.filePath("LuADC.cfg"); }

  // The sample chip list and descriptions beside the program.
  void WithChips() {
    const QDir src(QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../INCLUDE"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("INCLUDE"));
    for (const QString& name : src.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(src.filePath(name), dir.filePath("INCLUDE/" + name)));
  }
  void Start() {
    CreateForms(dir.path() + "/");
    ActivateForms();
  }
  void Close() {
    MainPanel->show();
    MainPanel->close();
  }

  QTemporaryDir dir;
  ScriptedUi ui;
};

TEST_F(SettingsProgramTest, AStoredFileSurvivesAStartAndACloseByteForByte) {
  const QByteArray Undecodable("\xE5\x8F\x83\xE8\x80\x83");  // no code page 950 text
  const struct {
    const char* Name;
    QByteArray Stored, Written;
  } Cases[] = {
      {"as written", Golden, Golden},
      {"line 23 in bytes that are no text", QByteArray(Golden).replace("2.048", Undecodable),
       QByteArray(Golden).replace("2.048", Undecodable)},
      {"lone CR line ends, then Ctrl-Z", QByteArray(Golden).replace("\r\n", "\r") + "\x1A" + "junk\r\n", Golden},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteAll(Cfg(), C.Stored);
    Start();
    EXPECT_EQ(EnobControls(AnxADC).ComFun->currentIndex(), 1);
    EXPECT_EQ(SwitchTestControls(WeightCAL).ADShift->currentIndex(), 12);
    EXPECT_EQ(SwitchTestControls(WeightCAL).TXScale->currentIndex(), 10);
    EXPECT_EQ(AdcFormControls(ADCForm).TXADCOMD->currentIndex(), 1);
    EXPECT_EQ(AdcFormControls(ADCForm).TXADCObit->currentIndex(), 12);
    EXPECT_EQ(ScaleDivisor, 1 << 6);
    EXPECT_EQ(SamplePoints, 1024);
    Close();
    EXPECT_TRUE(ui.Messages.isEmpty());
    EXPECT_EQ(ReadAll(Cfg()), C.Written);
    DestroyForms();
  }
  // Once the engineer changes the text, the new text is written.
  WriteAll(Cfg(), Golden);
  Start();
  EXPECT_EQ(EnobControls(AnxADC).EREFV->text(), "2.048");
  EnobControls(AnxADC).EREFV->setText("2.5");
  Close();
  EXPECT_EQ(ReadAll(Cfg()), QByteArray(Golden).replace("2.048", "2.5"));
}

TEST_F(SettingsProgramTest, AMissingFileIsWrittenFirstThenRead) {
  ASSERT_FALSE(QFile::exists(Cfg()));
  Start();
  const QList<QByteArray> lines = ReadAll(Cfg()).split('\n');
  ASSERT_EQ(lines.size(), 27);  // 26 lines, each ending with CR LF
  EXPECT_TRUE(lines.last().isEmpty());
  EXPECT_EQ(lines[0], "LU2957 OKTAVIN HID V1.2\r");
  // It was read back: the start-up values of a read are in force.
  EXPECT_EQ(Board.Interface, LinkBridge);
  EXPECT_EQ(Board.ComIndex, 15);
  const OptionControls Options(Option);
  EXPECT_EQ(Options.TXCOM->currentIndex(), 15);
  for (QComboBox* list : {Options.TXCOM, Options.TXBaud, Options.TXParity, Options.CLPT})
    EXPECT_FALSE(list->isEnabled()) << list->objectName().toStdString();
  EXPECT_TRUE(Options.Photo->isChecked());
  EXPECT_TRUE(Chip.AnyLoad);
}

TEST_F(SettingsProgramTest, AForeignFirstLineLeavesEverythingAsItIsUntilTheClose) {
  WithChips();
  const QByteArray foreign = QByteArray(Golden).replace("LU2957 OKTAVIN", "LU2957 Oktavin");
  WriteAll(Cfg(), foreign);
  Start();
  EXPECT_EQ(ReadAll(Cfg()), foreign);
  EXPECT_FALSE(Chip.AnyLoad);  // no chip description
  EXPECT_TRUE(OptionControls(Option).TXCOM->isEnabled());
  EXPECT_NE(EnobControls(AnxADC).EREFV->text(), "2.048");
  Close();
  EXPECT_TRUE(ReadAll(Cfg()).startsWith("LU2957 OKTAVIN HID V1.2\r\n"));
}

// A file of the start-up step that cannot be read or created does not keep the program
// from starting: the message names the file, the line and the reason, the program starts
// with the default settings (what a first run writes), and a file that is there is replaced
// at close only when the engineer agrees.
TEST_F(SettingsProgramTest, AFileThatCannotBeReadAtStartUpIsReportedAndTheProgramStartsWithoutIt) {
  // What a first run writes, for the defaults.
  QTemporaryDir first;
  {
    ui.Messages.clear();
    QTimer::singleShot(0, [] { MainPanel->close(); });
    ASSERT_EQ(RunProgram(first.path() + "/"), 0);
    ASSERT_TRUE(ui.Messages.isEmpty());
  }
  const QByteArray Defaults = ReadAll(first.filePath("LuADC.cfg"));
  ASSERT_TRUE(Defaults.startsWith("LU2957 OKTAVIN HID V1.2\r\n"));
  const QByteArray BadSetup = Lines({"   2   0", "   0   0   x"});

  struct Case {
    const char* Name;
    const char* File;  // the file that cannot be read
    QByteArray Text;   // empty: a folder in its place
    QStringList Says;  // in the start-up message
    bool Replace;      // the answer at close
  };
  const QByteArray Damaged = QByteArray(Golden).replace("  123456", "  12345O");
  const Case Cases[] = {
      {"a bad number, kept at close", "LuADC.cfg", Damaged,
       {"LuADC.cfg, line 17", "Invalid numeric format", "default settings"}, false},
      {"a bad number, replaced at close", "LuADC.cfg", Damaged, {"LuADC.cfg, line 17"}, true},
      {"a folder in its place", "LuADC.cfg", {}, {"LuADC.cfg", "a directory", "default settings"}, true},
      {"a bad number in the set-up", "StepADC.txt", BadSetup, {"StepADC.txt, line 2", "Invalid numeric format"}, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    QTemporaryDir here;
    const QString Path = here.filePath(C.File);
    if (C.Text.isEmpty()) {
      ASSERT_TRUE(QDir(here.path()).mkdir(C.File));
    } else {
      WriteAll(Path, C.Text);
    }
    ui.Messages.clear();
    ui.AskAnswers = {C.Replace};
    bool Shown = false;
    QByteArray Written;
    QTimer::singleShot(0, [&] {
      Shown = MainPanel->isVisible();
      // The settings in force are the defaults: a close writes what a first run writes.
      SaveSettingsFile(here.filePath("written.cfg"));
      Written = ReadAll(here.filePath("written.cfg"));
      MainPanel->close();
    });
    EXPECT_EQ(RunProgram(here.path() + "/"), 0);
    EXPECT_TRUE(Shown);
    if (QByteArray(C.File) == "LuADC.cfg") {
      EXPECT_EQ(Written, Defaults);
    }
    ASSERT_GE(ui.Messages.size(), 2);
    EXPECT_EQ(ui.Messages[0].Kind, BlockingUi::Icon::Warning);
    for (const QString& Part : C.Says) EXPECT_TRUE(ui.Messages[0].Text.contains(Part)) << ui.Messages[0].Text.toStdString();
    // The question at close, before anything replaces the file.
    EXPECT_TRUE(ui.Messages[1].Text.contains(QDir::toNativeSeparators(Path))) << ui.Messages[1].Text.toStdString();
    EXPECT_TRUE(ui.Messages[1].Text.contains("Replace it")) << ui.Messages[1].Text.toStdString();
    if (C.Text.isEmpty()) {
      ASSERT_EQ(ui.Messages.size(), 3);  // it cannot be replaced either
      EXPECT_EQ(ui.Messages[2].Text, "Cannot write " + QDir::toNativeSeparators(Path) + ": Is a directory");
    } else if (C.Replace) {
      EXPECT_EQ(ui.Messages.size(), 2);
      EXPECT_EQ(ReadAll(Path), Defaults);
    } else {
      EXPECT_EQ(ui.Messages.size(), 2);
      EXPECT_EQ(ReadAll(Path), C.Text);
    }
    QCoreApplication::processEvents();
  }
}

// A program folder where the files cannot be created (a file in the folder's place): both
// are reported once at start-up and once at close, each message naming its file once.
TEST_F(SettingsProgramTest, AFolderThatTakesNoFilesIsReportedAndTheProgramStillStarts) {
  WriteAll(dir.filePath("not-a-folder"), "x");
  const QString Folder = dir.filePath("not-a-folder/");
  ui.Messages.clear();
  bool Shown = false;
  QTimer::singleShot(0, [&Shown] {
    Shown = MainPanel->isVisible();
    MainPanel->close();
  });
  EXPECT_EQ(RunProgram(Folder), 0);
  EXPECT_TRUE(Shown);
  QStringList Texts;
  for (const auto& M : ui.Messages) Texts.append(M.Text);
  for (const char* File : {"LuADC.cfg", "StepADC.txt"}) {
    SCOPED_TRACE(File);
    const QString Cannot = "Cannot create " + QDir::toNativeSeparators(Folder + File) + ": Not a directory";
    const QStringList About = Texts.filter(File);
    ASSERT_EQ(About.size(), 2) << Texts.join("\n---\n").toStdString();
    EXPECT_TRUE(About[0].startsWith(Cannot + "\n\n")) << About[0].toStdString();
    EXPECT_EQ(About[1], Cannot);
  }
  EXPECT_EQ(ReadAll(dir.filePath("not-a-folder")), "x");
}

TEST_F(SettingsProgramTest, TheLinkKindIsTheBridgeAroundAndAfterTheChipLoad) {
  WithChips();
  struct Case {
    const char* line2;
    const char* product;
    uint16_t kindSeenByLoad;  // 2 when the product needs the Special framing
  };
  for (const Case& c : {Case{"   0   2  15   5   0", "LU2957", LinkBridge}, Case{"   1   5  15   5   0", "52T40", LinkSpecial},
                        Case{"   1   2   0   0   2", "52T40", LinkSpecial}}) {
    SCOPED_TRACE(c.line2);
    QByteArray text = Golden;
    text.replace("   0   5  15   5   0", c.line2);
    WriteAll(Cfg(), text);
    CreateForms(dir.path() + "/");
    uint16_t seen = 0xFFFF;
    auto apply = Hooks().ApplyChipModel;
    Hooks().ApplyChipModel = [&seen, apply] {
      seen = Board.Interface;
      apply();
    };
    ActivateForms();
    EXPECT_EQ(ProductName, c.product);
    EXPECT_EQ(seen, c.kindSeenByLoad);
    EXPECT_EQ(Board.Interface, LinkBridge);
    EXPECT_EQ(Board.ComIndex, 15);
    EXPECT_EQ(Board.BaudIndex, 5);
    EXPECT_EQ(Board.ParityIndex, 0);
    DestroyForms();
  }
}

TEST_F(SettingsProgramTest, TheSampleCountIsBroughtIntoRangeAfterTheRead) {
  for (const auto& [index, points] : {std::pair{0, 256}, {2, 256}, {3, 256}, {11, 65536}}) {
    SCOPED_TRACE(index);
    QByteArray text = Golden;
    text.replace("   5  10", QByteArray::number(index).rightJustified(4) + "  10");
    WriteAll(Cfg(), text);
    Start();
    EXPECT_EQ(EnobControls(AnxADC).NPointIndex->currentIndex(), index);
    EXPECT_EQ(SamplePoints, points);
    DestroyForms();
  }
}

TEST_F(SettingsProgramTest, ReadValuesTakeEffectWithTheirDefaultsAndRangeChecks) {
  struct Case {
    const char* line26;
    bool temper;
    const char* pageAndBank;  // lines 9 and 10; no chip is loaded to check them again
    uint8_t page, bank;
  };
  for (const Case& c : {Case{"   800     1", true, "258\r\n 9", 2, 0}, Case{"   800     2", false, " 4\r\n 4", 0, 4},
                        Case{"   800     1", true, " 3\r\n 5", 3, 0}}) {
    SCOPED_TRACE(c.line26);
    SCOPED_TRACE(c.pageAndBank);
    QByteArray text = Golden;
    text.replace("   800     1", c.line26)
        .replace("  123456   54321", "       0   50000")  // either 0: the defaults
        .replace("   1\r\n2.048", "   0\r\n2.048")          // line 22: the box is checked anyway
        .replace(" 2\r\n 3\r\n1\r\n12\r\n", QByteArray(c.pageAndBank) + "\r\n7\r\n40\r\n")  // out of range
        .replace("\r\n  12\r\n", "\r\n  99\r\n");  // ADShift beyond its items
    text.append("junk line 27\r\n   x\r\n");                            // after line 26: ignored
    WriteAll(Cfg(), text);
    Start();
    EXPECT_TRUE(ui.Messages.isEmpty());
    EXPECT_EQ(EnobControls(AnxADC).EGv->text(), "800");
    EXPECT_EQ(EnobControls(AnxADC).ChTemper->isChecked(), c.temper);
    EXPECT_EQ(CalValue, 500000);
    EXPECT_EQ(CalCount, 50000);
    EXPECT_TRUE(OptionControls(Option).Photo->isChecked());
    EXPECT_EQ(RegPage, c.page);  // 258: low 8 bits
    EXPECT_EQ(RamBank, c.bank);  // no bank 9, nor 5
    EXPECT_EQ(AdcFormControls(ADCForm).TXADCOMD->currentIndex(), -1);
    EXPECT_EQ(AdcFormControls(ADCForm).TXADCObit->currentIndex(), -1);
    EXPECT_EQ(SwitchTestControls(WeightCAL).ADShift->currentIndex(), -1);
    DestroyForms();
  }
}

// Each window applies a group only when the read took it in: a record that holds every
// value but counts N groups changes the controls of groups 1 to N and leaves the others as
// a start that read no group left them.
TEST_F(SettingsProgramTest, EachWindowAppliesOnlyTheGroupsThatWereRead) {
  struct Shown {
    int Group;
    const char* What;
    std::function<QString()> Value;
  };
  const std::vector<Shown> Controls = {
      {4, "output mode", [] { return AdcFormControls(ADCForm).TXADCOMD->currentText(); }},
      {5, "sample points", [] { return EnobControls(AnxADC).NPointIndex->currentText(); }},
      {5, "switch-test scale", [] { return SwitchTestControls(WeightCAL).TXScale->currentText(); }},
      {7, "LPT address", [] { return OptionControls(Option).CLPT->currentText(); }},
      {10, "preview function", [] { return EnobControls(AnxADC).ComFun->currentText(); }},
      {10, "ADShift", [] { return SwitchTestControls(WeightCAL).ADShift->currentText(); }},
      {12, "reference voltage", [] { return EnobControls(AnxADC).EREFV->text(); }},
      {13, "averaging", [] { return EnobControls(AnxADC).CMAVR->currentText(); }},
      {14, "full files", [] { return QString::number(SweepControls(TMP).CHFULL->isChecked()); }},
      {15, "filter limit", [] { return EnobControls(AnxADC).EGv->text(); }},
  };
  const SettingsRecord Read = Parse(Golden);
  const auto ShownAfter = [&](int Groups) {
    WriteAll(Cfg(), Lines({"LU2957 OKTAVIN HID V1.2"}));  // a start that reads no group
    Start();
    SettingsRecord R = Read;
    R.Groups = Groups;
    ApplySettings(R);
    std::vector<std::string> Values;
    for (const Shown& C : Controls) Values.push_back(C.Value().toStdString());
    DestroyForms();
    return Values;
  };
  const std::vector<std::string> None = ShownAfter(0);
  const std::vector<std::string> All = ShownAfter(SettingsGroups);
  for (size_t i = 0; i < Controls.size(); ++i) ASSERT_NE(None[i], All[i]) << Controls[i].What;
  for (int Groups : {3, 4, 6, 9, 11, 12, 13, 14}) {
    SCOPED_TRACE(Groups);
    const std::vector<std::string> Values = ShownAfter(Groups);
    for (size_t i = 0; i < Controls.size(); ++i)
      EXPECT_EQ(Values[i], Controls[i].Group <= Groups ? All[i] : None[i]) << Controls[i].What;
  }
  EXPECT_TRUE(ui.Messages.isEmpty());
}

TEST(SettingsFile, AFileThatCannotBeCreatedIsAnIOError) {
  QTemporaryDir dir;
  EXPECT_THROW(SaveSettingsFile(dir.filePath("missing/LuADC.cfg")), InOutError);
  EXPECT_THROW(LoadSettingsFile(dir.filePath("missing/LuADC.cfg")), InOutError);
}
