#pragma once

#include <QWidget>

class TOption : public QWidget {
  Q_OBJECT
 public:
  explicit TOption(QWidget* Parent = nullptr);
};

extern TOption* Option;
