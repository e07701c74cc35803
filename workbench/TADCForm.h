#pragma once

#include <QWidget>

class TADCForm : public QWidget {
  Q_OBJECT
 public:
  explicit TADCForm(QWidget* Parent = nullptr);
};

extern TADCForm* ADCForm;
