#pragma once
// The op-amp block window: its diagram with display controls for the block's fields.
// Created and refreshed, never shown by the menu.

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <array>

#include "workbench/OpCmpBlockLogic.h"

class TBlockIndicator;
class TDiagramPanel;

class TOPForm : public QWidget {
  Q_OBJECT
 public:
  explicit TOPForm(QWidget* Parent = nullptr);

  void DataUpdate();
  // Applies the last chip description load: enabled controls and the position selectors.
  void ApplyChipModel();
  void FormClose();

  TDiagramPanel* Panel1 = nullptr;
  // Position arrays, in position order (the code of position i is i in base 2).
  std::array<QLabel*, 4> OP0POn{}, OP0POff{}, OP0PLabels{}, OP0PImages{};
  std::array<QLabel*, 8> OP0NOn{}, OP0NOff{}, OP0NLabels{}, OP0NImages{};
  QComboBox *TXOP0P, *TXOP0N, *TXOP0M, *TXVDDA;
  TBlockIndicator *PENOP, *POP0IS, *PENVDDA;
  QLabel *TXENOPS, *TXOP0MS, *TXVDDAS, *OP0ISon, *OP0ISoff;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildControls();
  void FormCreate();
  void Paint(const OpView& View);
  OpLists Lists() const;
};

extern TOPForm* OPForm;
