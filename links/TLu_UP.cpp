#include "links/TLu_UP.h"

TLu_UP* Lu_UP = nullptr;

TLu_UP::TLu_UP(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_UP");
  setWindowTitle(QStringLiteral("Coredesk"));
}
