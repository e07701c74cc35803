#include "measurement/TFPower.h"

#include <QTableWidget>
#include <QVBoxLayout>

#include "measurement/StepGrid.h"

TFPower* FPower = nullptr;

TFPower::TFPower(QWidget* Parent)
    : TStepListForm("PowerGd", QStringLiteral("Power supply steps"), Parent), PowerGd(List) {
  setObjectName("FPower");
  setWindowTitle(QStringLiteral("Power Supply"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  resize(346, 630);
  column->addWidget(PowerGd);
  FormCreate();
}

// Only creation numbers the rows: rows added later by the step count stay unnumbered.
void TFPower::FormCreate() {
  PowerGd->setRowCount(StepListRows);
  SetUpStepList(PowerGd);
}
