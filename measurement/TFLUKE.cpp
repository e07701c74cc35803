/*
 * Builds the calibrator's step list on the shared step-list form; unlike creation's fixed
 * StepListRows, INI sizes it to Steps plus a header row and renumbers.
 */
#include "measurement/TFLUKE.h"

#include <QTableWidget>

#include "measurement/StepGrid.h"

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

void TFLUKE::INI(int Steps) {
  FlukeGd->setRowCount(Steps + 1);
  SetUpStepList(FlukeGd);
}
