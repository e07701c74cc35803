#pragma once
// The switch-channel test window. Never shown by the menu; its set-up lives in StepADC.txt.

#include <QString>
#include <QWidget>

class TWeightCAL : public QWidget {
  Q_OBJECT
 public:
  explicit TWeightCAL(QWidget* Parent = nullptr);

  // The set-up file, read at start-up and written at close. The writer throws on a file
  // it cannot write.
  void LoadConfig(const QString& FileName);
  void SaveConfig(const QString& FileName);
};

extern TWeightCAL* WeightCAL;
