#include "measurement/TAnxADC.h"

TAnxADC* AnxADC = nullptr;

TAnxADC::TAnxADC(QWidget* Parent) : QWidget(Parent) {
  setObjectName("AnxADC");
  setWindowTitle(QStringLiteral("Analyse ADC"));
}
