// The window-geometry file: the text written, the round trip onto the forms placed at their
// designed position, garbled files, the pull back onto the screen, and the program's close.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <limits>

#include "links/Board.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/RestoreWin.h"
#include "workbench/TMainPanel.h"

namespace {

QByteArray ReadAll(const QString& Name) {
  QFile F(Name);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteAll(const QString& Name, const QByteArray& Text) {
  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Text);
}

// Three forms as the program has them: the main window and the keypad at their designed
// position (the keypad fixed in size), a child window placed by the system.
class RestoreWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    SavedDir = AppDir;
    AppDir = Dir.path() + "/";
    Main.setObjectName("MainPanel");
    Keypad.setObjectName("LuPopSelHex");
    Keypad.setFixedSize(200, 150);
    Child.setObjectName("AnxADC");
    Main.setGeometry(100, 80, 600, 400);
    Keypad.move(300, 200);
    Child.setGeometry(10, 20, 300, 200);
    Win = std::make_unique<TRestoreWin>(&Main);
    Win->Forms = [this] { return QList<QWidget*>{&Main, &Keypad, &Child}; };
  }
  void TearDown() override {
    Win.reset();
    AppDir = SavedDir;
  }
  // A fresh component (the next run of the program) over the same forms.
  void Restart() {
    Win = std::make_unique<TRestoreWin>(&Main);
    Win->Forms = [this] { return QList<QWidget*>{&Main, &Keypad, &Child}; };
  }

  QTemporaryDir Dir;
  QString SavedDir;
  QWidget Main, Keypad, Child;
  std::unique_ptr<TRestoreWin> Win;
};

TEST_F(RestoreWinTest, RoundTripRestoresOnlyTheDesignedForms) {
  EXPECT_EQ(Win->FileName(), AppDir + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".wst");
  Win->MainFormClose(true);
  EXPECT_EQ(ReadAll(Win->FileName()),
            "1.10\r\n3\r\n"
            "MainPanel\r\n  100   80  600  400    0    0\r\n"
            "LuPopSelHex\r\n  300  200  200  150    0    0\r\n"
            "AnxADC\r\n   10   20  300  200    0    0\r\n");

  Main.setGeometry(0, 0, 300, 200);
  Keypad.move(0, 0);
  Child.setGeometry(0, 0, 100, 100);
  Restart();
  Win->MainFormShow();
  EXPECT_EQ(NodeCount, 3);
  EXPECT_EQ(Main.pos(), QPoint(100, 80));
  EXPECT_EQ(Main.size(), QSize(600, 400));
  EXPECT_EQ(Keypad.pos(), QPoint(300, 200));
  EXPECT_EQ(Child.geometry(), QRect(0, 0, 100, 100));  // placed by the system: never applied

  // Only the first show reads the file.
  Main.move(5, 5);
  Win->MainFormShow();
  EXPECT_EQ(Main.pos(), QPoint(5, 5));
}

TEST_F(RestoreWinTest, StatesVisibilityAndTheKeypadsSize) {
  WriteAll(Win->FileName(),
           "1.10\n3\n"
           "MainPanel\n   40   30  500  300    1    0\n"
           "LuPopSelHex\n   50   60  900  900    7    1\n"
           "AnxADC\n   10   20  300  200    0    1\n");
  Win->MainFormShow();
  EXPECT_TRUE(Main.windowState() & Qt::WindowMaximized);  // code 1 is maximized
  EXPECT_EQ(Keypad.windowState(), Qt::WindowNoState);    // an unknown code is normal
  EXPECT_EQ(Keypad.size(), QSize(200, 150));             // not sizeable: position only
  EXPECT_EQ(Keypad.pos(), QPoint(50, 60));
  EXPECT_FALSE(Keypad.isVisible());  // marked showing: only the main window comes back shown
  EXPECT_FALSE(Child.isVisible());  // marked showing, but placed by the system
  Keypad.hide();

  // Only a flag of 1 means showing.
  for (const char* Flag : {"2", "0"}) {
    WriteAll(Win->FileName(), QByteArray("1.10\n1\nLuPopSelHex\n   50   60  200  150    0    ") + Flag + "\n");
    Restart();
    Win->MainFormShow();
    ASSERT_EQ(NodeCount, 1);
    EXPECT_FALSE(Keypad.isVisible()) << Flag;
    Keypad.hide();
  }

  WriteAll(Win->FileName(), "1.10\n1\nMainPanel\n   40   30  500  300    2    0\n");
  Restart();
  Win->MainFormShow();
  EXPECT_TRUE(Main.windowState() & Qt::WindowMinimized);
  // And written back with the file's codes.
  Win->MainFormClose(true);
  EXPECT_TRUE(ReadAll(Win->FileName()).contains("MainPanel\r\n   40   30  500  300    2    0\r\n"));
}

TEST_F(RestoreWinTest, ReadingStopsAtTheFirstFailedReadAndKeepsWhatCameBefore) {
  const QByteArray MainEntry = "MainPanel\n   40   30  500  300    0    0\n";
  const struct {
    const char* Name;
    QByteArray Text;
    int Entries;  // the main window's entry comes first: restored when any is kept
  } Cases[] = {
      {"empty", "", 0},
      {"another version", "1.1\n1\n" + MainEntry, 0},
      {"no count", "1.10\nthree\n" + MainEntry, 0},
      {"count with a name", "1.10\nE=1\n" + MainEntry, 0},
      {"fewer entries than counted", "1.10\n15\n" + MainEntry + "LuPopSelHex\n   50   60  200  150    0    0\n", 2},
      {"a short last entry", "1.10\n2\n" + MainEntry + "LuPopSelHex\n   50   60\n", 1},
      {"a word in the fifth entry",
       "1.10\n5\n" + MainEntry + "A\n 1 2 3 4 0 0\nB\n 1 2 3 4 0 0\nC\n 1 2 3 4 0 0\nD\n 1 abc 3 4 0 0\n", 4},
      {"a short first entry", "1.10\n1\nMainPanel\n   40   30  500\n", 0},
      {"not a number", "1.10\n1\nMainPanel\n   40   3x  500  300    0    0\n", 0},
      {"out of range", "1.10\n1\nMainPanel\n   40 99999999999  500  300    0    0\n", 0},
      {"lone CR line ends", QByteArray("1.10\n1\n" + MainEntry).replace('\n', '\r'), 1},
      {"Ctrl-Z ends the file", "1.10\r\n2\r\n" + MainEntry + "\x1A" + "LuPopSelHex\n   50   60  200  150    0    0\n", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Main.setGeometry(100, 80, 600, 400);
    WriteAll(Win->FileName(), C.Text);
    Restart();
    Win->MainFormShow();
    EXPECT_EQ(NodeCount, C.Entries);
    EXPECT_EQ(Main.geometry(), C.Entries > 0 ? QRect(40, 30, 500, 300) : QRect(100, 80, 600, 400));
  }
}

TEST_F(RestoreWinTest, DisabledReadsAndWritesNothing) {
  QFile::remove(Win->FileName());
  Restart();
  Win->Enabled = false;
  Win->MainFormShow();
  Win->MainFormClose(true);
  EXPECT_FALSE(QFile::exists(Win->FileName()));
}

TEST_F(RestoreWinTest, FortyEntriesAtMost) {
  QByteArray Text = "1.10\n45\n";
  for (int I = 0; I < 45; ++I) Text += "Form" + QByteArray::number(I) + "\n    1    2    3    4    0    0\n";
  WriteAll(Win->FileName(), Text);
  Win->MainFormShow();
  EXPECT_EQ(NodeCount, 40);
  EXPECT_EQ(NodeList[39]->Name, "Form39");
  // Full: the three forms are neither applied nor stored, the forty are written back.
  Win->MainFormClose(true);
  const QByteArray Out = ReadAll(Win->FileName());
  EXPECT_TRUE(Out.startsWith("1.10\r\n40\r\nForm0\r\n"));
  EXPECT_FALSE(Out.contains("MainPanel"));
}

TEST_F(RestoreWinTest, StoredBoundsArePulledOntoTheScreenWhateverTheState) {
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  for (const char* Code : {"0", "1", "2"}) {
    SCOPED_TRACE(Code);
    WriteAll(Win->FileName(), QByteArray("1.10\n2\nMainPanel\n    0    0 20000 10000000 ") + Code +
                                  " 0\nLuPopSelHex\n 2147483000 2147483000 5 5 " + Code + " 0\n");
    Main.setWindowState(Qt::WindowNoState);
    Keypad.setWindowState(Qt::WindowNoState);
    Restart();
    Win->MainFormShow();
    ASSERT_EQ(NodeCount, 2);
    EXPECT_LE(Main.normalGeometry().width(), Screen.width());
    EXPECT_LE(Main.normalGeometry().height(), Screen.height());
    EXPECT_TRUE(Screen.contains(Main.pos()));
    EXPECT_TRUE(Screen.contains(Keypad.pos()));
    EXPECT_EQ(Keypad.size(), QSize(200, 150));
  }
}

TEST_F(RestoreWinTest, WideNumbersStayApartInTheFile) {
  Main.setGeometry(-1200, 10, 12000, 400);  // a screen to the left, a very wide window
  Win->MainFormClose(true);
  std::vector<Node> Read;
  ASSERT_TRUE(ParseGeometryFile(ReadAll(Win->FileName()), Read));
  ASSERT_FALSE(Read.empty());
  EXPECT_EQ(Read[0].Left, -1200);
  EXPECT_EQ(Read[0].Width, 12000);
}

TEST(KeepOnScreen, PullsNormalWindowsBackOntoTheScreen) {
  const QRect Screen(0, 0, 1920, 1080);
  struct Case {
    QRect In;
    bool Sizeable;
    QRect Out;
  } Cases[] = {
      {{100, 100, 3000, 500}, true, {100, 100, 1920, 500}},   // wider than the screen
      {{1950, 100, 3000, 500}, true, {0, 100, 1920, 500}},    // 1920 − 1920
      {{1890, 100, 400, 300}, true, {1890, 100, 400, 300}},   // not past 1900: stays
      {{1901, 100, 400, 300}, true, {1520, 100, 400, 300}},
      {{100, 1070, 400, 2000}, true, {100, 0, 400, 1080}},
      {{2500, 50, 200, 150}, false, {1720, 50, 200, 150}},   // fixed size: moved, not sized
      {{-900, -40, 400, 300}, true, {0, 0, 400, 300}},       // never off the top or left
      {{2000, 100, 2500, 300}, false, {0, 100, 2500, 300}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(QString("%1,%2 %3x%4").arg(C.In.x()).arg(C.In.y()).arg(C.In.width()).arg(C.In.height()).toStdString());
    EXPECT_EQ(KeepOnScreenRect(C.In, Screen, C.Sizeable), C.Out);
  }
  // Numbers from a damaged file: no overflow, and the result lies on the screen.
  const int64_t Max = std::numeric_limits<int32_t>::max(), Min = std::numeric_limits<int32_t>::min();
  const struct {
    int64_t L, T, W, H;
    QRect Out;
  } Wild[] = {
      {Max, Max, Max, Max, {0, 0, 1920, 1080}},
      {Min, Min, Min, Min, {0, 0, 0, 0}},
      {Max - 10, 5, 400, 300, {1520, 5, 400, 300}},
      {Min, Max, 400, Max, {0, 0, 400, 1080}},
  };
  for (const auto& C : Wild) EXPECT_EQ(KeepOnScreenRect(C.L, C.T, C.W, C.H, Screen, true), C.Out) << C.L << " " << C.T;
}

// ---- in the program --------------------------------------------------------------------------------

class ProgramRestoreWinTest : public ProgramTest {};

TEST_F(ProgramRestoreWinTest, ClosingTheProgramWritesEveryForm) {
  ASSERT_NE(MainPanel->RestoreWin1, nullptr);
  const QString Name = MainPanel->RestoreWin1->FileName();
  EXPECT_TRUE(Name.startsWith(AppDir));
  MainPanel->close();
  std::vector<Node> Read;
  ASSERT_TRUE(ParseGeometryFile(ReadAll(Name), Read));
  ASSERT_EQ(Read.size(), 15u);
  EXPECT_EQ(Read[0].Name, "MainPanel");
  EXPECT_EQ(Read[1].Name, "Lu_BASE");
  EXPECT_EQ(Read[14].Name, "TMP");
  // The children were hidden by the shutdown step before the file was written.
  for (const Node& N : Read) {
    if (N.Name != "MainPanel") {
      EXPECT_EQ(N.Visible, 0) << N.Name.toStdString();
    }
  }
}

TEST_F(ProgramRestoreWinTest, AGeometryFileThatCannotBeWrittenIsReportedAndTheProgramCloses) {
  const QString Name = MainPanel->RestoreWin1->FileName();
  ASSERT_TRUE(QDir().mkpath(Name));  // a folder in its place
  MainPanel->close();
  EXPECT_FALSE(MainPanel->isVisible());
  ASSERT_FALSE(ui.Messages.isEmpty());
  EXPECT_EQ(ui.Messages.back().Kind, BlockingUi::Icon::Error);
  EXPECT_TRUE(ui.Messages.back().Text.contains(QDir::toNativeSeparators(Name)));
}

}  // namespace
