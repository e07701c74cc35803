#pragma once
// The power supply's step list: row s holds step s's "Step" flag (hex, non-zero = set the
// supply in that step) and its command text.

#include <QWidget>

class QTableWidget;

class TFPower : public QWidget {
  Q_OBJECT
 public:
  explicit TFPower(QWidget* Parent = nullptr);

  QTableWidget* PowerGd = nullptr;

 private:
  void FormCreate();
};

extern TFPower* FPower;
