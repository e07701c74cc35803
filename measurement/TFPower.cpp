#include "measurement/TFPower.h"

#include <QTableWidget>

#include "measurement/StepGrid.h"

TFPower* FPower = nullptr;

TFPower::TFPower(QWidget* Parent)
    : TStepListForm("FPower", QStringLiteral("Power Supply"), "PowerGd", QStringLiteral("Power supply steps"), Parent),
      PowerGd(List) {
  FormCreate();
}

// Only creation numbers the rows: rows added later by the step count stay unnumbered.
void TFPower::FormCreate() {
  PowerGd->setRowCount(StepListRows);
  SetUpStepList(PowerGd);
}
