/*
 * A window holding one step list made by NewStepList, laid out with 4-pixel margins. Its accessors
 * read and write row Step's column 1 (the "Step" flag) and column 2 (the command) through Cell and
 * SetCell, and LockEdits shuts the list's editors while a run reads it.
 */
#include "measurement/StepListForm.h"

#include <QTableWidget>
#include <QVBoxLayout>

#include "links/LuText.h"
#include "measurement/StepGrid.h"

TStepListForm::TStepListForm(const char* FormName, const QString& Caption, const char* ListName,
                             const QString& AccessibleName, QWidget* Parent)
    : QWidget(Parent), List(NewStepList(this, ListName, AccessibleName)) {
  setObjectName(QString::fromLatin1(FormName));
  setWindowTitle(Caption);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  resize(346, 630);
  column->addWidget(List);
}

// Row 0 holds the captions, so 48 steps need 49 rows.
void TStepListForm::SetStepRows(int Steps) { List->setRowCount(Steps + 1); }

QString TStepListForm::StepText(int Step) const { return Cell(List, 1, Step); }

QString TStepListForm::Command(int Step) const { return Cell(List, 2, Step); }

void TStepListForm::SetStep(int Step, const QString& StepText, const QString& Command) {
  SetCell(List, 1, Step, StepText);
  SetCell(List, 2, Step, Command);
}

bool TStepListForm::SetsInstrument(int Step) const { return HexStrToInt(StepText(Step)) != 0; }

void TStepListForm::LockEdits(bool Locked) { LockGridEdits(List, Locked); }
