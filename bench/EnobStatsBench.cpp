// The statistics of 65,536 samples against one plain pass over the same arrays, and the
// CSV file of 65,536 samples.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <random>
#include <vector>

#include "links/Board.h"
#include "measurement/CaptureData.h"
#include "measurement/EnobCsv.h"
#include "measurement/EnobGridModel.h"
#include "measurement/NoiseStats.h"
#include "platform/TextFile.h"

namespace {

struct Samples {
  std::vector<double> Raw = std::vector<double>(MaxSamples);
  std::vector<int32_t> Scaled = std::vector<int32_t>(MaxSamples);
  Samples() {
    std::mt19937 Gen(7);
    std::normal_distribution<double> N(123456.7, 800);
    for (int I = 0; I < MaxSamples; ++I) {
      Raw[I] = std::round(N(Gen));
      Scaled[I] = ScaleSample(static_cast<int32_t>(Raw[I]), 256);
    }
  }
};

// A function-local static, so the 65,536 samples are made once, on first use, outside every timed
// loop, and all benchmarks share them.
const Samples& Data() {
  static const Samples S;
  return S;
}

}  // namespace

// The yardstick: one plain pass summing the raw values.
static void BM_PlainPass65536(benchmark::State& State) {
  const auto& D = Data();
  for (auto _ : State) {
    double Sum = 0;
    for (double V : D.Raw) Sum += V;
    // Keeps the sum alive so the loop cannot be optimised away.
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_PlainPass65536)->Unit(benchmark::kMicrosecond);

// Everything the measurement computes once the capture has its sums.
static void BM_Statistics65536(benchmark::State& State) {
  const auto& D = Data();
  for (auto _ : State) {
    const SampleSpread S = SpreadOf(D.Scaled.data(), D.Raw.data(), D.Raw.size(), 482.0, 1);
    const double Vppc = PeakToPeakCount(S.RawMin, S.RawMax, 256, false);
    NoiseFigures F = FiguresFrom(482.0, 482.1, S.Sigma, Vppc, 16, 1.2, 1, false);
    benchmark::DoNotOptimize(F);
  }
}
BENCHMARK(BM_Statistics65536)->Unit(benchmark::kMicrosecond);

static void BM_SaveCsv65536(benchmark::State& State) {
  const auto& D = Data();
  EnobGridModel Grid;
  // The grid is filled before the loop, so only building the CSV text and writing the file are
  // timed; each iteration overwrites the same file in a temporary folder.
  for (int I = 0; I < MaxSamples; ++I) Grid.SetInteger(I, D.Scaled[I]);
  STND Rec;
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("LuADC.CSV");
  for (auto _ : State) {
    QString Error;
    // A failed write stops the benchmark with an error instead of reporting the time of a save
    // that did not happen.
    if (!WriteFileWhole(Path, BuildEnobCsv(Grid, MaxSamples, Rec), Error)) State.SkipWithError("write failed");
  }
}
BENCHMARK(BM_SaveCsv65536)->Unit(benchmark::kMillisecond);
