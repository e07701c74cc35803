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

 private:
  QTableWidget* FlukeGd = nullptr;  // the list, by its component name

  void FormCreate();
};

extern TFLUKE* FLUKE;
