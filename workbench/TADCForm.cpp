#include "workbench/TADCForm.h"

TADCForm* ADCForm = nullptr;

TADCForm::TADCForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ADCForm");
  setWindowTitle(QStringLiteral("ADC"));
}
