// The ENOB CSV file, byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>

#include "links/Board.h"
#include "measurement/EnobCsv.h"
#include "measurement/EnobGridModel.h"
#include "measurement/FixedText.h"
#include "measurement/SweepResults.h"
#include "platform/TextFile.h"

namespace {

// A comma-decimal locale for Qt and, where the system has one, for the C library.
class CommaLocale {
 public:
  CommaLocale() : saved_(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~CommaLocale() {
    QLocale::setDefault(saved_);
    std::setlocale(LC_ALL, "C");
  }

 private:
  QLocale saved_;
};

const QByteArray HeaderCp950 = QByteArray::fromHex("a5ada7a1adc8") +
                               ", VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free";

}  // namespace

TEST(EnobCsv, GoldenFileUnderCommaLocale) {
  CommaLocale Comma;
  EnobGridModel Grid;
  Grid.SetRowCount(256 / 16 + 1);
  // 263 samples for a target of 256: the last 7 make no complete line.
  for (int I = 0; I < 263; ++I) Grid.SetInteger(I, I - 8);
  STND Rec;
  Rec.AdcMean = 12.345678;
  Rec.VppNv = 1234567.891;
  Rec.RmsNv = 0.004;
  Rec.Enob = 15.999;
  Rec.VppCount = -3.5;
  Rec.RmsCount = 2;
  Rec.NoiseFree = 13.25;

  QByteArray Expected;
  for (int L = 0; L < 16; ++L) {
    for (int K = 0; K < 16; ++K) Expected += QByteArray::number(L * 16 + K - 8) + ", ";
    Expected += "\r\n";
  }
  Expected += HeaderCp950 + "\r\n";
  Expected += "12.35,1234567.89,0.00,16.00,-3.50,2.00,13.25\r\n";
  EXPECT_EQ(BuildEnobCsv(Grid, 263, Rec), Expected);
}

TEST(EnobCsv, ZeroResultsAndShortCapture) {
  EnobGridModel Grid;
  for (int I = 0; I < 15; ++I) Grid.SetInteger(I, 1);
  EXPECT_EQ(BuildEnobCsv(Grid, 15, STND{}),
            HeaderCp950 + "\r\n0.00,0.00,0.00,0.00,0.00,0.00,0.00\r\n");
}

TEST(EnobCsv, ReAveragedCellsKeepTheirFractionsAndStopAtTheFirstEmpty) {
  EnobGridModel Grid;
  for (int I = 0; I < 16; ++I) Grid.SetFixed(I, I + 0.125);
  // Cells 16.. were emptied by the re-averaging; the capture count still says 64.
  const QByteArray Csv = BuildEnobCsv(Grid, 64, STND{});
  EXPECT_TRUE(Csv.startsWith("0.13, 1.13, 2.13, "));
  EXPECT_EQ(Csv.count("\r\n"), 3);
}

// A figure reads the same in the grids and panels as in every file, exact ties included
// (x.125 is exact in binary and rounds away from zero, as "%f" does).
TEST(EnobCsv, GridsAndFilesFormatFiguresAlike) {
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {{1000.125, "1000.13"}, {-1000.125, "-1000.13"}, {0.375, "0.38"},     {2.5, "2.50"},
               {1.005, "1.00"} /* 1.00499... in binary: no tie */, {838857.5, "838857.50"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EnobGridModel Grid;
    Grid.SetFixed(0, C.Value);
    EXPECT_EQ(Grid.CellText(0), C.Text);
    EXPECT_EQ(FixedText(C.Value), C.Text);

    STND Rec;
    Rec.AdcMean = C.Value;
    EXPECT_TRUE(BuildEnobCsv(Grid, 1, Rec).endsWith("\r\n" + QByteArray(C.Text) + ",0.00,0.00,0.00,0.00,0.00,0.00\r\n"));

    TStatTable Stats;
    Stats.Set(0, 1, 1, C.Value);
    SweepFileData D;
    D.TempCount = D.StepCount = 1;
    D.Stats = &Stats;
    EXPECT_TRUE(BuildStepCsv(D).contains("\r\n1, " + QByteArray(C.Text) + ", 0.00"));
  }
}

TEST(EnobCsv, WritesWholeOrNotAtAll) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("LuADC.CSV");
  QString Error;
  ASSERT_TRUE(WriteFileWhole(Path, "abc\r\n", Error));
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "abc\r\n");
  // A folder in its place cannot be written: an error, and the folder is left alone.
  const QString Blocked = Dir.filePath("sub");
  QDir().mkpath(Blocked);
  EXPECT_FALSE(WriteFileWhole(Blocked, "x", Error));
  EXPECT_FALSE(Error.isEmpty());
  EXPECT_TRUE(QFileInfo(Blocked).isDir());
}
