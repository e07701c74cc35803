#include "measurement/TFLUKE.h"

#include <QTableWidget>
#include <QVBoxLayout>

#include "measurement/StepGrid.h"
#include "measurement/TTMP.h"

TFLUKE* FLUKE = nullptr;

TFLUKE::TFLUKE(QWidget* Parent)
    : TStepListForm("FlukeGd", QStringLiteral("FLUKE-5500 steps"), Parent), FlukeGd(List) {
  setObjectName("FLUKE");
  setWindowTitle(QStringLiteral("FLUKE-5500"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  resize(346, 630);
  column->addWidget(FlukeGd);
  FormCreate();
}

void TFLUKE::FormCreate() {
  FlukeGd->setRowCount(StepListRows);
  SetUpStepList(FlukeGd);
}

void TFLUKE::INI() {
  const int n = TMP ? TMP->Modenum() : StepListRows - 1;
  FlukeGd->setRowCount(n + 1);
  SetUpStepList(FlukeGd);
}
