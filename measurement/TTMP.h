#pragma once

#include <QWidget>

class TTMP : public QWidget {
  Q_OBJECT
 public:
  explicit TTMP(QWidget* Parent = nullptr);
};

extern TTMP* TMP;
