#include "measurement/TTMP.h"

TTMP* TMP = nullptr;

TTMP::TTMP(QWidget* Parent) : QWidget(Parent) {
  setObjectName("TMP");
  setWindowTitle(QStringLiteral("TMP"));
}
