#include "workbench/TCMPForm.h"

TCMPForm* CMPForm = nullptr;

TCMPForm::TCMPForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("CMPForm");
  setWindowTitle(QStringLiteral("Comparator"));
}
