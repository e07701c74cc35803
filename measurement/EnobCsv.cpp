/*
 * Builds the ENOB CSV bytes from the grid and the results record. It counts the leading non-empty
 * cells and writes whole lines of 16 values, each followed by ", ". It then writes the
 * code-page-950 header and one comma-separated line of the seven results. Integer cells go through
 * AppendInt and all others through AppendFixed, so each figure reads as the grid shows it.
 */
#include "measurement/EnobCsv.h"

#include "links/Board.h"
#include "platform/Cp950.h"
#include "measurement/EnobGridModel.h"
#include "measurement/FixedText.h"

QByteArray EnobCsvHeader() {
  // Converted once on the first call; later calls return the same bytes.
  static const QByteArray Header = ToCp950(
      QStringLiteral("平均值, VPP(nV), RMS Noise(nV), Enob, VPP(count), RMS Noise(count), Noise Free"));
  return Header;
}

QByteArray BuildEnobCsv(const EnobGridModel& Grid, int32_t Count, const STND& Results) {
  int32_t N = 0;
  const int32_t Limit = std::min<int32_t>(std::max<int32_t>(Count, 0), EnobGridModel::MaxCells);
  while (N < Limit && Grid.CellAt(N).Kind != EnobGridModel::CellKind::Empty) ++N;
  // A partial last line is dropped: 37 filled cells give 2 lines, so 32 values are written.
  const int32_t Lines = N / 16;

  QByteArray Out;
  Out.reserve(Lines * 16 * 11 + 256);
  for (int32_t I = 0; I < Lines * 16; ++I) {
    const auto& C = Grid.CellAt(I);
    if (C.Kind == EnobGridModel::CellKind::Integer)
      AppendInt(Out, static_cast<int64_t>(C.Value));
    else
      AppendFixed(Out, C.Value);
    Out.append(", ");
    if (I % 16 == 15) Out.append("\r\n");
  }
  Out.append(EnobCsvHeader());
  Out.append("\r\n");
  const double Fields[7] = {Results.AdcMean,  Results.VppNv,    Results.RmsNv,    Results.Enob,
                            Results.VppCount, Results.RmsCount, Results.NoiseFree};
  for (int I = 0; I < 7; ++I) {
    if (I) Out.append(',');
    AppendFixed(Out, Fields[I]);
  }
  Out.append("\r\n");
  return Out;
}
