#pragma once

#include <QWidget>

class TLu_RAM : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_RAM(QWidget* Parent = nullptr);
};

extern TLu_RAM* Lu_RAM;
