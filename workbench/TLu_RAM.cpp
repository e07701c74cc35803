#include "workbench/TLu_RAM.h"

TLu_RAM* Lu_RAM = nullptr;

TLu_RAM::TLu_RAM(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_RAM");
  setWindowTitle(QStringLiteral("記憶體"));
}
