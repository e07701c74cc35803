#pragma once
// The comparator block window: its diagram with display controls for the block's fields.
// Created and refreshed, never shown by the menu.

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <array>

#include "workbench/OpCmpBlockLogic.h"

class TBlockIndicator;
class TDiagramPanel;

class TCMPForm : public QWidget {
  Q_OBJECT
 public:
  explicit TCMPForm(QWidget* Parent = nullptr);

  void DataUpdate();
  // Applies the last chip description load: enabled controls, selectors, panel captions.
  void ApplyChipModel();
  // Paints one panel on or off (the loader's "CPOIF" line draws PCPOIF off).
  void CPOXSwitch(TBlockIndicator* Panel, bool On);
  void FormClose();

  TDiagramPanel* Panel1 = nullptr;
  std::array<QLabel*, 4> CPIHOn{}, CPIHOff{}, CPIHLabels{};
  std::array<QLabel*, 8> CPILOn{}, CPILOff{}, CPILLabels{};
  std::array<QLabel*, 4> CPVCSOn{}, CPVCSOff{}, CPVCSLabels{};
  std::array<QLabel*, 16> CPVRSOn{}, CPVRSOff{}, CPVRSLabels{};
  QComboBox *TXCPIH, *TXCPIL, *TXCPVCS, *TXCPVRS, *TXVDDA;
  TBlockIndicator *PENCPA, *PCIST, *PCPOEG, *PCPOX, *PCPOFR, *PCS1, *PCS2, *PCAPAT, *PCPIX, *PPMX,
      *PTCX, *PDAX, *PCPOIF, *PENVDDA, *PREFO;
  QLabel *CPISon, *CPISoff, *CPOraising, *CPOfalling, *CPOFRup, *CPOFRdown, *CS1up, *CS1down,
      *CS2up, *CS2down, *CPIXup, *CPIX1up, *CPIXdown, *CPIX1down;
  QLabel *TXVDDAS, *TXVDDAS1, *LCMPONOFF;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildControls();
  void FormCreate();
  void Paint(const CmpView& View);
  CmpLists Lists() const;
};

extern TCMPForm* CMPForm;
