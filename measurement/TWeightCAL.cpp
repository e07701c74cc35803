#include "measurement/TWeightCAL.h"

TWeightCAL* WeightCAL = nullptr;

TWeightCAL::TWeightCAL(QWidget* Parent) : QWidget(Parent) {
  setObjectName("WeightCAL");
  setWindowTitle(QStringLiteral("Switch ADC Channel Test"));
}

// The set-up file is not kept yet.
void TWeightCAL::LoadConfig(const QString& FileName) { (void)FileName; }
void TWeightCAL::SaveConfig(const QString& FileName) { (void)FileName; }
