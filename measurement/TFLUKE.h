#pragma once
// The calibrator's step list.

#include <QWidget>

#include "measurement/StepListForm.h"

class QTableWidget;

class TFLUKE : public TStepListForm {
  Q_OBJECT
 public:
  explicit TFLUKE(QWidget* Parent = nullptr);

  // After the step count changed: the list gets rows for Steps steps and is numbered in
  // full again.
  void INI(int Steps);

  QTableWidget* FlukeGd = nullptr;

 private:
  void FormCreate();
};

extern TFLUKE* FLUKE;
