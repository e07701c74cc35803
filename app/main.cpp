// Lu2957HID: the workbench over the real USB board and COM ports.
#include <QApplication>
#include <QDir>

#include "app/ProgramBlock.h"
#include "platform/RealUsbBus.h"

int main(int argc, char* argv[]) {
  PrepareProcess();
  QApplication app(argc, argv);
  RealUsbBus bus;
  SetBus(&bus);
  const int rc = RunProgram(QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/");
  SetBus(nullptr);
  return rc;
}
