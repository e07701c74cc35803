// A program that ends with an identified instrument port still open: the port closes during
// static destruction, when the table of open ports must still be there. The sanitizer build
// reports it otherwise. The holder of the selected ports is built before any port opens,
// which is the order in which the table would go first.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "links/InstrumentSelect.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "sim/SimInstruments.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  CloseInstrumentPorts();
  SimInstruments Lab;
  QTemporaryDir Dir;
  if (!Lab.IsValid() || !Dir.isValid() || !Lab.WriteComMap(Dir.filePath("ComPorts.cfg"))) return 2;
  ComPort::SetMapFile(Dir.filePath("ComPorts.cfg"));
  VirtualClock Clock;
  Clock.SetSpinStep(2000);
  PumpedClock Pumped(Clock, [&Lab] { Lab.Pump(); });
  SetClock(&Pumped);
  const bool Selected = SelectInstrument(Instrument::Chamber, QStringLiteral("COM3"));
  SetClock(nullptr);
  if (!Selected) {
    std::fprintf(stderr, "the chamber was not identified\n");
    return 3;
  }
  return 0;
}
