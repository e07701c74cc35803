// Lu2957HID-sim: the same program over the simulated board and instruments.
#include <QApplication>
#include <QDir>

#include "app/ProgramBlock.h"
#include "sim/SimBus.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  SimBus bus;
  bus.AddDefaultBoard();
  SetBus(&bus);
  const int rc = RunProgram(QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/");
  SetBus(nullptr);
  return rc;
}
