#include "links/TOption.h"

#include <QCheckBox>
#include <QComboBox>

TOption* Option = nullptr;

TOption::TOption(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Option");
  setWindowTitle(QStringLiteral("選項"));
  CbSeluP = new QComboBox(this);
  CbSeluP->setObjectName("CbSeluP");
  SelLPT = new QComboBox(this);
  SelLPT->setObjectName("SelLPT");
  Photo = new QCheckBox(QStringLiteral("光耦合"), this);
  Photo->setObjectName("Photo");
}

bool TOption::GetSELUP(int) { return false; }
bool TOption::ChennalComChange() { return GetSELUP(0); }
void TOption::CbSeluPChange() {}
void TOption::SelLPTChange() {}
