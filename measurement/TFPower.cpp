#include "measurement/TFPower.h"

TFPower* FPower = nullptr;

TFPower::TFPower(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FPower");
  setWindowTitle(QStringLiteral("FPower"));
}
