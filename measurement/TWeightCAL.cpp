#include "measurement/TWeightCAL.h"

TWeightCAL* WeightCAL = nullptr;

TWeightCAL::TWeightCAL(QWidget* Parent) : QWidget(Parent) {
  setObjectName("WeightCAL");
  setWindowTitle(QStringLiteral("WeightCAL"));
}
