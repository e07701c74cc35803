#include "workbench/TLuPopSelHex.h"

TLuPopSelHex* LuPopSelHex = nullptr;

TLuPopSelHex::TLuPopSelHex(QWidget* Parent) : QWidget(Parent) {
  setObjectName("LuPopSelHex");
  setWindowTitle(QStringLiteral("LuPopSelHex"));
}
