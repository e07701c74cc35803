#pragma once
// An instrument's step list window (the calibrator's, the power supply's): row s of its
// list holds step s's "Step" flag (hex, non-zero = the instrument is set in that step) and
// the command text the instrument is sent.

#include <QString>
#include <QWidget>

class QTableWidget;

class TStepListForm : public QWidget {
  Q_OBJECT
 public:
  // Rows for Steps steps and the header row; rows added here are not numbered.
  void SetStepRows(int Steps);
  // Row Step's "Step" text and command text; empty outside the list.
  QString StepText(int Step) const;
  QString Command(int Step) const;
  // Writes both cells of row Step; a row outside the list is not written.
  void SetStep(int Step, const QString& StepText, const QString& Command);
  // Row Step's "Step" cell is non-zero hex: the instrument is set in that step.
  bool SetsInstrument(int Step) const;
  // While a run reads the list it takes no edits.
  void LockEdits(bool Locked);

 protected:
  // The window (FormName, Caption) and its list, made here: ListName is the list's
  // component name, AccessibleName what a person calls it.
  TStepListForm(const char* FormName, const QString& Caption, const char* ListName, const QString& AccessibleName,
                QWidget* Parent);

  QTableWidget* const List;
};
