#pragma once
// The calibrator's step list: row s holds step s's "Step" flag (hex, non-zero = set the
// calibrator in that step) and its command text.

#include <QWidget>

class QTableWidget;

class TFLUKE : public QWidget {
  Q_OBJECT
 public:
  explicit TFLUKE(QWidget* Parent = nullptr);

  // After the step count changed: the list gets the sweep window's step rows and is
  // numbered in full again.
  void INI();

  QTableWidget* FlukeGd = nullptr;

 private:
  void FormCreate();
};

extern TFLUKE* FLUKE;
