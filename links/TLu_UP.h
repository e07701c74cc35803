#pragma once

#include <QWidget>

class TLu_UP : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_UP(QWidget* Parent = nullptr);
};

extern TLu_UP* Lu_UP;
