#pragma once
// The power supply's step list.

#include <QWidget>

#include "measurement/StepListForm.h"

class QTableWidget;

class TFPower : public TStepListForm {
  Q_OBJECT
 public:
  explicit TFPower(QWidget* Parent = nullptr);

 private:
  QTableWidget* PowerGd = nullptr;  // the list, by its component name

  void FormCreate();
};

extern TFPower* FPower;
