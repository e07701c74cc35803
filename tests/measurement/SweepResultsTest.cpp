// The sweep's result files against golden texts: layout, CP950 headers, "." decimals,
// the fallback name and the full sample file's whole lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <vector>

#include "links/Board.h"
#include "measurement/SweepResults.h"
#include "platform/TextFile.h"

namespace {


// Two points, three steps. Each statistic is p*100 + s*10 + k + 0.3, so point 2, step 1, statistic
// 3 reads 213.30 in the files.
struct Tables {
  std::array<std::array<double, SweepPointSlots>, SweepStatCount> Points{};
  TStatTable Stats;
  SweepFileData Data(bool AdcTemp) {
    SweepFileData D;
    D.TempCount = 2;
    D.StepCount = 3;
    D.PointTable = &Points;
    D.Stats = &Stats;
    D.AdcTemp = AdcTemp;
    D.FilterLimit = 100;
    D.TempHeader = QStringLiteral("溫度");
    D.HumHeader = QStringLiteral("濕度");
    return D;
  }
  Tables() {
    // Row 0 holds the temperatures and row 1 the humidities of points 1 and 2. Point 1's humidity
    // stays 0, and index 0 of each row is never read.
    Points[0][1] = -40;
    Points[0][2] = -30;
    Points[1][2] = 12.5;
    for (int k = 0; k < SweepStatCount; ++k)
      for (int p = 1; p <= 2; ++p)
        for (int s = 1; s <= 3; ++s) Stats.Set(k, p, s, p * 100 + s * 10 + k + 0.3);
  }
};

// "平均值" and "比較值" in code page 950.
const QByteArray Mean = QByteArray::fromHex("a5ada7a1adc8");
const QByteArray Compare = QByteArray::fromHex("a4f1b8fbadc8");

TEST(SweepResults, StepTableListsEveryPointsStepsInBlocks) {
  // A locale with a decimal comma must not change the files.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  Tables T;
  const QByteArray Got = BuildStepCsv(T.Data(false));
  // The locale is restored right after the build, so the comparison and later tests run under "C".
  std::setlocale(LC_NUMERIC, "C");
  // Each data line is the step number, seven statistics in two decimals, and FilterLimit 100 as
  // the comparison value. Point 1's steps come first, then point 2's.
  const QByteArray Want = "Test #0, , , \r\n ," + Mean +
                          ", VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free, " + Compare +
                          "\r\n"
                          "1, 110.30, 111.30, 112.30, 113.30, 114.30, 115.30, 116.30,100\r\n"
                          "2, 120.30, 121.30, 122.30, 123.30, 124.30, 125.30, 126.30,100\r\n"
                          "3, 130.30, 131.30, 132.30, 133.30, 134.30, 135.30, 136.30,100\r\n"
                          "1, 210.30, 211.30, 212.30, 213.30, 214.30, 215.30, 216.30,100\r\n"
                          "2, 220.30, 221.30, 222.30, 223.30, 224.30, 225.30, 226.30,100\r\n"
                          "3, 230.30, 231.30, 232.30, 233.30, 234.30, 235.30, 236.30,100\r\n";
  EXPECT_EQ(Got, Want);

  // Two channels: fourteen statistics, no comparison value.
  const QList<QByteArray> Lines = BuildStepCsv(T.Data(true)).split('\n');
  // Splitting on '\n' leaves an empty element after the final CRLF, and each line keeps its '\r'.
  ASSERT_EQ(Lines.size(), 9);  // 8 lines and the empty rest
  EXPECT_TRUE(Lines[1].startsWith(" ,ADC-" + Mean + ", ADC-VPP(nV)"));
  EXPECT_TRUE(Lines[1].endsWith("Temp-Noise Free, \r"));
  // Statistics k = 0 to 13 of point 2, step 3 run from 230.30 to 243.30.
  EXPECT_EQ(Lines[7], "3, 230.30, 231.30, 232.30, 233.30, 234.30, 235.30, 236.30, 237.30, 238.30, 239.30, "
                      "240.30, 241.30, 242.30, 243.30\r");
}

TEST(SweepResults, SummaryAndMeterCarryThePointOnEveryLine) {
  Tables T;
  const QList<QByteArray> A = BuildSummaryCsv(T.Data(false)).split('\n');
  ASSERT_EQ(A.size(), 9);
  EXPECT_EQ(A[0], ", , , Test #0, , , \r");
  // 溫度, 濕度 in code page 950.
  EXPECT_EQ(A[1], QByteArray::fromHex("b7c5abd7") + ", " + QByteArray::fromHex("c0e3abd7") + ",  ," + Mean +
                      ", VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free, " + Compare + "\r");
  // Point 1's temperature is -40 and its humidity 0, as set in Tables.
  EXPECT_EQ(A[2], "-40.00, 0.00, 1, 110.30, 111.30, 112.30, 113.30, 114.30, 115.30, 116.30,100\r");
  EXPECT_EQ(A[7], "-30.00, 12.50, 3, 230.30, 231.30, 232.30, 233.30, 234.30, 235.30, 236.30,100\r");

  const QList<QByteArray> M = BuildMeterCsv(T.Data(false)).split('\n');
  // One header line, six data lines and the empty rest; the meter file has no second header line.
  ASSERT_EQ(M.size(), 8);
  EXPECT_EQ(M[0], ", , , Test #0, , , Test #1, , , Test #2, , , Test #3, , , Test #4, , , Test #5, , \r");
  EXPECT_EQ(M[1], "-40.00, 0.00, , 1, , , 1, , , 1, , , 1, , , 1, , , 1, , \r");
  EXPECT_EQ(M[6], "-30.00, 12.50, , 3, , , 3, , , 3, , , 3, , , 3, , , 3, , \r");
}

TEST(SweepResults, FullFileWritesOnlyWholeLinesOfSixteen) {
  std::vector<double> Adc(70), Temp(70);
  for (int i = 0; i < 70; ++i) {
    Adc[i] = -i;
    Temp[i] = 1000 + i;
  }
  STND R;
  R.AdcMean = -34.5;
  R.TempMean = 1034.5;
  FullFileData D{false, 70, Adc.data(), Temp.data(), 100};
  QList<QByteArray> L = BuildFullFile(D, R).split('\n');
  ASSERT_EQ(L.size(), 7);  // 4 sample lines, header, results
  EXPECT_EQ(L[0], "0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, \r");
  EXPECT_TRUE(L[3].startsWith("-48, "));
  EXPECT_EQ(L[4], Mean + ", VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free, " + Compare + "\r");
  EXPECT_EQ(L[5], "-34.50,0.00,0.00,0.00,0.00,0.00,0.00,100\r");

  D.AdcTemp = true;
  L = BuildFullFile(D, R).split('\n');
  ASSERT_EQ(L.size(), 13);
  EXPECT_TRUE(L[6].startsWith("1000, 1001, "));
  EXPECT_TRUE(L[10].startsWith("Temp-" + Mean + ", Temp-VPP(nV)"));
  EXPECT_EQ(L[11], "1034.50,0.00,0.00,0.00,0.00,0.00,0.00\r");

  // With no samples, the file starts straight at the header.
  D.Count = 0;
  EXPECT_TRUE(BuildFullFile(D, R).startsWith(Mean));
}

TEST(SweepResults, StepTableFallsBackWhenItsFileCannotBeOpened) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString B = Dir.filePath("LuTEMPB.CSV"), Over = Dir.filePath("LuTEMPFOVER.CSV");
  // The first write succeeds, so the fallback file is never made.
  EXPECT_EQ(WriteResultFileOr(B, Over, "one\r\n"), B);
  EXPECT_FALSE(QFile::exists(Over));

  // A folder in the way stands for a file another program holds.
  ASSERT_TRUE(QFile::remove(B));
  // Opening a path that is a folder fails, which sends the text to the fallback.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("LuTEMPB.CSV"));
  EXPECT_EQ(WriteResultFileOr(B, Over, "two\r\n"), Over);
  QFile F(Over);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "two\r\n");

  // When the fallback cannot be written either, the error is raised.
  ASSERT_TRUE(QFile::remove(Over));
  // Both paths are now folders, so the call throws instead of returning a name.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("LuTEMPFOVER.CSV"));
  EXPECT_THROW(WriteResultFileOr(B, Over, "three\r\n"), InOutError);
  // A missing parent folder makes the plain write throw InOutError.
  EXPECT_THROW(WriteResultFile(Dir.filePath("no/such/LuTEMPA.CSV"), "x"), InOutError);
}

}  // namespace
