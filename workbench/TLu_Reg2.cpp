#include "workbench/TLu_Reg2.h"

TLu_Reg2* Lu_Reg2 = nullptr;

TLu_Reg2::TLu_Reg2(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_Reg2");
  setWindowTitle(QStringLiteral("暫存器"));
}

// The view's grids come with the register view itself; nothing to repaint yet.
void TLu_Reg2::RegDataUpdate(bool Initial) { (void)Initial; }
