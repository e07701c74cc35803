#pragma once

#include <QWidget>

class TFLUKE : public QWidget {
  Q_OBJECT
 public:
  explicit TFLUKE(QWidget* Parent = nullptr);
};

extern TFLUKE* FLUKE;
