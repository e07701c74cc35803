#include "measurement/TFLUKE.h"

#include <QTableWidget>

#include "measurement/StepGrid.h"
#include "measurement/TTMP.h"

TFLUKE* FLUKE = nullptr;

TFLUKE::TFLUKE(QWidget* Parent)
    : TStepListForm("FLUKE", QStringLiteral("FLUKE-5500"), "FlukeGd", QStringLiteral("FLUKE-5500 steps"), Parent),
      FlukeGd(List) {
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
