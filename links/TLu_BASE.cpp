#include "links/TLu_BASE.h"

TLu_BASE* Lu_BASE = nullptr;

TLu_BASE::TLu_BASE(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_BASE");
  setWindowTitle(QStringLiteral("Lu_BASE"));
}
