#pragma once

#include <QWidget>

class TWeightCAL : public QWidget {
  Q_OBJECT
 public:
  explicit TWeightCAL(QWidget* Parent = nullptr);
};

extern TWeightCAL* WeightCAL;
