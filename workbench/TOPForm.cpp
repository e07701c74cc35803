#include "workbench/TOPForm.h"

TOPForm* OPForm = nullptr;

TOPForm::TOPForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("OPForm");
  setWindowTitle(QStringLiteral("OP"));
}
