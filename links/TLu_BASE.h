#pragma once

#include <QWidget>

class TLu_BASE : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_BASE(QWidget* Parent = nullptr);
};

extern TLu_BASE* Lu_BASE;
