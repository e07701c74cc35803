#include "workbench/TLu_Reg2.h"

TLu_Reg2* Lu_Reg2 = nullptr;

TLu_Reg2::TLu_Reg2(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_Reg2");
  setWindowTitle(QStringLiteral("暫存器"));
}
