#pragma once

#include <QWidget>

class TLu_Reg2 : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_Reg2(QWidget* Parent = nullptr);
};

extern TLu_Reg2* Lu_Reg2;
