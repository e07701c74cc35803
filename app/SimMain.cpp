// Lu2957HID-sim: the same program over the simulated board and instruments.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "app/ProgramBlock.h"
#include "platform/ComPort.h"
#include "sim/SimBus.h"
#include "sim/SimInstruments.h"

namespace {

// SIGUSR1 pulls the simulated board out of the bus, SIGUSR2 plugs it back in: a person (or
// a script) tries what a lost board does to a capture or a sweep.
volatile std::sig_atomic_t PlugRequest = 0;
void OnPlugSignal(int Signal) { PlugRequest = Signal == SIGUSR1 ? 1 : 2; }

}  // namespace

int main(int argc, char* argv[]) {
  PrepareProcess();
  QApplication app(argc, argv);
  SimBus bus;
  bus.AddDefaultBoard();
  // Powered from USB, as the real board is: it comes back from a replug at power-on.
  bus.BoardAt(0).ResetsOnReplug = true;
  bus.SetRecording(false);
  SetBus(&bus);
  std::signal(SIGUSR1, OnPlugSignal);
  std::signal(SIGUSR2, OnPlugSignal);
  QTimer plug;
  QObject::connect(&plug, &QTimer::timeout, [&bus] {
    const int Request = PlugRequest;
    PlugRequest = 0;
    if (Request == 1) bus.BoardAt(0).Unplug();
    if (Request == 2) bus.BoardAt(0).Replug();
  });
  plug.start(50);
  // The calibrator, power supply and chamber on COM1, COM2 and COM3 (pseudo-terminals
  // mapped by a COM map of our own); they answer on every turn of the program's waits.
  SimInstruments lab;
  QTemporaryDir comMap;
  if (comMap.isValid() && lab.WriteComMap(comMap.filePath("ComPorts.cfg")))
    ComPort::SetMapFile(comMap.filePath("ComPorts.cfg"));
  SystemClock wall;
  PumpedClock clock(wall, [&lab] { lab.Pump(); });
  SetClock(&clock);
  const int rc = RunProgram(QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/");
  SetClock(nullptr);
  ComPort::SetMapFile(QString());
  SetBus(nullptr);
  return rc;
}
