#include "links/TOption.h"

TOption* Option = nullptr;

TOption::TOption(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Option");
  setWindowTitle(QStringLiteral("選項"));
}
