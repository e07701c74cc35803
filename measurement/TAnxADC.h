#pragma once

#include <QWidget>

class TAnxADC : public QWidget {
  Q_OBJECT
 public:
  explicit TAnxADC(QWidget* Parent = nullptr);
};

extern TAnxADC* AnxADC;
