#pragma once

#include <QWidget>

class TFPower : public QWidget {
  Q_OBJECT
 public:
  explicit TFPower(QWidget* Parent = nullptr);
};

extern TFPower* FPower;
