#include "workbench/TLu_RAM.h"

TLu_RAM* Lu_RAM = nullptr;

TLu_RAM::TLu_RAM(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_RAM");
  setWindowTitle(QStringLiteral("記憶體"));
}

// The view's grid comes with the RAM view itself; nothing to repaint yet.
void TLu_RAM::RAMDataUpdate(bool Initial) { (void)Initial; }
