#include "measurement/TFLUKE.h"

TFLUKE* FLUKE = nullptr;

TFLUKE::TFLUKE(QWidget* Parent) : QWidget(Parent) {
  setObjectName("FLUKE");
  setWindowTitle(QStringLiteral("FLUKE"));
}
