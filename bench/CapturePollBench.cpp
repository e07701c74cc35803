// One bridge poll of a streaming capture against the simulated board with no latency:
// the command layer's frame, decoding, storing, the grid model, status text and gauge.
#include <benchmark/benchmark.h>


#include "links/ChipTables.h"
#include "links/LinkHooks.h"
#include "links/TLu_UP.h"
#include "links/UsbLink.h"
#include "measurement/TAnxADC.h"
#include "sim/SimBus.h"

static void BM_BridgePoll(benchmark::State& State) {
  SimBus Bus;
  SimBoard& B = Bus.AddHidBoard();
  B.Firmware.SetAdc(123456.7, 800);
  B.Firmware.StreamBatch = static_cast<int>(State.range(0));
  SetBus(&Bus);
  TLu_UP Up;
  Lu_UP = &Up;
  PhotoChecked = true;
  uint8_t Status = 0;
  if (!UsbConnect(Board.Usb, Status)) State.SkipWithError("no board");
  Board.Interface = LinkBridge;
  QString Shown;
  TAnxADC W(Up.Link());
  QObject::connect(&W, &TAnxADC::StatusText, [&Shown](int, const QString& T) { Shown = T; });
  W.show();  // the grid is on screen, as when the engineer watches it
  CaptureParams P;
  P.Points = MaxSamples;
  P.Divisor = 256;
  P.Bits = 16;
  for (auto _ : State) {
    if (!W.Capture().Running()) {
      State.PauseTiming();
      W.Capture().Start(P);
      State.ResumeTiming();
    }
    W.Capture().Step();
  }
  W.Capture().Abort();
  Hooks() = LinkHooks{};
  Lu_UP = nullptr;
  SetBus(nullptr);
}
BENCHMARK(BM_BridgePoll)->Arg(7)->Arg(21)->Unit(benchmark::kMicrosecond);
