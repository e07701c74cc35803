// The ENOB chart with 65,536 samples: a full rebuild and repaint, offscreen.
#include <benchmark/benchmark.h>

#include <random>

#include "measurement/CaptureData.h"
#include "measurement/EnobChart.h"

static void FillNoise() {
  std::mt19937 Gen(7);
  std::normal_distribution<double> N(123456.7, 800);
  for (double& V : AdcRaw) V = std::round(N(Gen));
}

static void BM_ChartRebuildAndReplot65536(benchmark::State& State) {
  FillNoise();
  EnobChart Chart;
  Chart.resize(1127, 448);
  Chart.show();
  for (auto _ : State) {
    Chart.Draw(MaxSamples, 2048, AdcRaw.data(), 256, false);
    Chart.replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_ChartRebuildAndReplot65536)->Unit(benchmark::kMillisecond);

// A live redraw late in a capture: the whole series rebuilt, the repaint left to the throttle.
static void BM_ChartLiveRedraw(benchmark::State& State) {
  FillNoise();
  EnobChart Chart;
  Chart.resize(1127, 448);
  Chart.show();
  for (auto _ : State) Chart.Draw(MaxSamples, 2048, AdcRaw.data(), 256, true);
}
BENCHMARK(BM_ChartLiveRedraw)->Unit(benchmark::kMicrosecond);
