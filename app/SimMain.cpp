// Lu2957HID-sim: the same program over the simulated board and instruments.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/ProgramBlock.h"
#include "platform/ComPort.h"
#include "sim/SimBus.h"
#include "sim/SimInstruments.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  SimBus bus;
  bus.AddDefaultBoard();
  bus.SetRecording(false);
  SetBus(&bus);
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
