/*
 * Turns the sweep's point and statistics tables into the bytes of its CSV result files and writes
 * those files. Each table builder writes one line per point and step, with points 1 to Points
 * outermost and steps 1 to Steps inside, so slot 0 is never written. Values come through accessors
 * that give 0 when a table is absent. Failures to write surface as InOutError.
 */
#include "measurement/SweepResults.h"


#include <algorithm>

#include "links/Board.h"
#include "measurement/FixedText.h"
#include "platform/Cp950.h"
#include "platform/TextFile.h"

namespace {

constexpr const char* Crlf = "\r\n";

// Gives 0 without a point table or for a Point outside 0 to SweepPointSlots − 1. Row is not
// range-checked, and the callers here pass only 0 and 1.
double PointValue(const SweepFileData& D, int Row, int Point) {
  return D.PointTable && Point >= 0 && Point < SweepPointSlots ? (*D.PointTable)[Row][Point] : 0.0;
}

double Stat(const SweepFileData& D, int S, int Point, int Step) {
  return D.Stats ? D.Stats->At(S, Point, Step) : 0.0;
}

// The points and steps the tables hold.
int Points(const SweepFileData& D) { return std::clamp(D.TempCount, 0, SweepPointSlots - 1); }
// Counts are clamped to one less than the slot count because indices start at 1, so the loops'
// last index still lies inside the table.
int Steps(const SweepFileData& D) { return std::clamp(D.StepCount, 0, SweepStepSlots - 1); }

// Whole lines of 16 samples, each followed by ", ".
void SampleLines(QByteArray& Out, const double* Samples, int32_t Count) {
  if (!Samples) return;
  // Count is clamped to 0–131072 and cut to a multiple of 16. For example, 100 samples give 96 in
  // six lines and drop the last 4; a negative count gives none.
  const int32_t N = std::clamp<int32_t>(Count, 0, 2 * 65536) / 16 * 16;
  for (int32_t I = 0; I < N; ++I) {
    AppendFixed(Out, Samples[I], 0);
    Out.append(", ");
    // Each 16th sample ends its line after its trailing ", ".
    if (I % 16 == 15) Out.append(Crlf);
  }
}

}  // namespace

QByteArray BuildSummaryCsv(const SweepFileData& D) {
  QByteArray Out;
  Out.append(", , , Test #0, , , ").append(Crlf);
  Out.append(ToCp950(D.TempHeader + QStringLiteral(", ") + D.HumHeader +
                   QStringLiteral(",  ,平均值, VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), "
                                  "Noise Free, 比較值")));
  Out.append(Crlf);
  for (int p = 1; p <= Points(D); ++p)
    for (int s = 1; s <= Steps(D); ++s) {
      AppendFixed(Out, PointValue(D, 0, p));
      Out.append(", ");
      AppendFixed(Out, PointValue(D, 1, p));
      Out.append(", ");
      AppendInt(Out, s);
      // The seven statistics 0 to 6 come first, then the filter limit after a bare comma.
      for (int k = 0; k < 7; ++k) {
        Out.append(", ");
        AppendFixed(Out, Stat(D, k, p, s));
      }
      Out.append(',');
      AppendInt(Out, D.FilterLimit);
      Out.append(Crlf);
    }
  return Out;
}

QByteArray BuildStepCsv(const SweepFileData& D) {
  QByteArray Out;
  // The step table has no test number of its own; it carries the summary's.
  Out.append("Test #0, , , ").append(Crlf);
  if (D.AdcTemp)
    Out.append(ToCp950(QStringLiteral(
        " ,ADC-平均值, ADC-VPP(nV), ADC-RMS Noise(nV), ADC-Enob, ADC-VPP(count), ADC-RMS Noise(count), "
        "ADC-Noise Free, Temp-平均值, Temp-VPP(nV), Temp-RMS Noise(nV), Temp-Enob, Temp-VPP(count), "
        "Temp-RMS Noise(count), Temp-Noise Free, ")));
  else
    Out.append(ToCp950(QStringLiteral(
        " ,平均值, VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free, 比較值")));
  Out.append(Crlf);
  // Two-channel captures write all SweepStatCount statistics and no comparison value;
  // single-channel ones write seven plus the limit.
  const int Stats = D.AdcTemp ? SweepStatCount : 7;
  for (int p = 1; p <= Points(D); ++p)
    for (int s = 1; s <= Steps(D); ++s) {
      AppendInt(Out, s);
      for (int k = 0; k < Stats; ++k) {
        Out.append(", ");
        AppendFixed(Out, Stat(D, k, p, s));
      }
      if (!D.AdcTemp) {
        Out.append(',');
        AppendInt(Out, D.FilterLimit);
      }
      Out.append(Crlf);
    }
  return Out;
}

QByteArray BuildMeterCsv(const SweepFileData& D) {
  QByteArray Out;
  Out.append(", , ");
  // The header has six "Test #k" groups, and each data line repeats the step number once per
  // group, leaving the other fields empty.
  for (int k = 0; k < 6; ++k) {
    Out.append(", Test #");
    AppendInt(Out, k);
    Out.append(", , ");
  }
  Out.append(Crlf);
  for (int p = 1; p <= Points(D); ++p)
    for (int s = 1; s <= Steps(D); ++s) {
      AppendFixed(Out, PointValue(D, 0, p));
      Out.append(", ");
      AppendFixed(Out, PointValue(D, 1, p));
      Out.append(", ");
      for (int k = 0; k < 6; ++k) {
        Out.append(", ");
        AppendInt(Out, s);
        Out.append(", , ");
      }
      Out.append(Crlf);
    }
  return Out;
}

QByteArray BuildFullFile(const FullFileData& D, const STND& R) {
  QByteArray Out;
  SampleLines(Out, D.Samples, D.Count);
  Out.append(ToCp950(
      QStringLiteral("平均值, VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free, 比較值")));
  Out.append(Crlf);
  // Same order as the header line above.
  const double Adc[7] = {R.AdcMean, R.VppNv, R.RmsNv, R.Enob, R.VppCount, R.RmsCount, R.NoiseFree};
  for (int k = 0; k < 7; ++k) {
    if (k) Out.append(',');
    AppendFixed(Out, Adc[k]);
  }
  Out.append(',');
  AppendInt(Out, D.FilterLimit);
  Out.append(Crlf);
  // Single-channel captures end after the ADC block.
  if (!D.AdcTemp) return Out;
  // Temperature samples use the same Count, so TempSamples must hold as many values as Samples.
  SampleLines(Out, D.TempSamples, D.Count);
  Out.append(ToCp950(QStringLiteral("Temp-平均值, Temp-VPP(nV), Temp-RMS Noise(nV), Temp-Enob, Temp-VPP(count), "
                                  "Temp-RMS Noise(count), Temp-Noise Free")));
  Out.append(Crlf);
  const double Temp[7] = {R.TempMean,     R.TempVppNv,    R.TempRmsNv,   R.TempEnob,
                          R.TempVppCount, R.TempRmsCount, R.TempNoiseFree};
  // The temperature block has no comparison value.
  for (int k = 0; k < 7; ++k) {
    if (k) Out.append(',');
    AppendFixed(Out, Temp[k]);
  }
  Out.append(Crlf);
  return Out;
}

void WriteResultFile(const QString& Path, const QByteArray& Bytes) {
  const SaveResult R = SaveWhole(Path, Bytes);
  if (!R.Ok) throw InOutError(Path + QStringLiteral(": ") + R.Reason);
}

QString WriteResultFileOr(const QString& Path, const QString& Fallback, const QByteArray& Bytes) {
  // A file that cannot be opened for writing (another program's, or a folder in its way)
  // sends the results to the fallback name and the run goes on; nothing is left at Path.
  const SaveResult R = SaveWhole(Path, Bytes);
  if (R.Ok) return Path;
  // A file that opened but could not be written is an error, not a reason to use the fallback. A
  // fallback that fails too throws from WriteResultFile.
  if (R.Opened) throw InOutError(Path + QStringLiteral(": ") + R.Reason);
  WriteResultFile(Fallback, Bytes);
  return Fallback;
}
