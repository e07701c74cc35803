#pragma once
// The register view: the core registers in panels, the byte and word registers of the chip
// description in two grids and the bit registers of one page bit by bit in a third. Every
// change goes to the chip through the command layer's register write.

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QWidget>
#include <array>
#include <cstdint>

#include "workbench/RegView.h"
#include "workbench/RegViewWidgets.h"
#include "workbench/TMainPanel.h"

class TLu_Reg2 : public QWidget, public PlacesItself {
  Q_OBJECT
 public:
  explicit TLu_Reg2(QWidget* Parent = nullptr);

  QPoint DesignedPlace(QSize Frame, QSize Area) const override;

  // Repaints panels, register values, change marks and grids from the RAM image;
  // Initial marks no core panel as changed.
  void RegDataUpdate(bool Initial);
  // Fills SREG with the bit registers of RegPage, then RegDataUpdate(true).
  void SWSREG();
  // The index range [FirstIdx, EndIdx) of RegPage's bit registers in RegBitList.
  void rkrr(int& EndIdx, int& FirstIdx) const;
  // White on blue when Changed, else blue on white.
  static void ShowChange(QLabel* Panel, bool Changed);
  // Opens the keypad at the bottom-left corner of Rect (in Control's coordinates); True with
  // Value set when a value was accepted.
  bool PopHexAt(const QWidget* Control, const QRect& Rect, const RegKeypadAsk& Ask, int32_t& Value);
  // After a chip description load: caption, page buttons, grids, then SWSREG.
  void ApplyChipModel();

  RegViewLogic Logic;  // view state and cell texts

  // Core panels.
  TRegPanel *PnlWork_B, *PnlWork, *PnlPC, *PnlCycle;
  TRegPanel *PnlIND0_B, *Panel10, *PnlIND0_1, *Panel13, *PnlIND0_2;
  TRegPanel *PnlIND1_B, *Panel2, *PnlIND1_1, *Panel5, *PnlIND1_2;
  // Grids and page buttons.
  QTableView *SREG, *SByteReg, *SWordReg;
  RegGridModel *SREGModel, *SByteRegModel, *SWordRegModel;
  std::array<TRegPanel*, 4> PageButtons{};  // PPage1, PPAGE2, PPAGE3, PPAGE4
  // Menus.
  QMenu *PMenuReg, *PMenuIND, *PMenuBit, *HelpPopup, *HelpBytePopUp, *HelpWordPopUp;
  QAction *PMRegModify, *PMIND_IND, *PMIND_FSR, *PMBitSet, *PMBitClr;
  QPushButton* BtMore;
  QToolBar* TBar;

  QWidget* IndPanel = nullptr;  // the indirect group last clicked
  QWidget* RegPanel = nullptr;  // the panel last clicked for the Work menu
  QPoint MouseDownPoint;        // last mouse press in any of the three grids

  // Handlers.
  void PnlRegClick(TRegPanel* Clicked);
  void PnlIND0_BClick();
  void PnlIND1_BClick();
  void PMRegModifyClick();
  void PMIND_INDClick();
  void PMIND_FSRClick();
  void PMenuINDPopup();
  void PMenuBitPopup();
  void PMBitSetClick();
  void PMBitClrClick();
  void SREGDblClick(const QModelIndex& Cell);
  void GridDblClick(RegGridKind Kind, const QModelIndex& Cell);  // SByteReg, SWordReg
  void GridSelectCell(RegGridKind Kind);
  void GridKeyPress(RegGridKind Kind, QChar Key);
  void PageClick(int Page);  // PPage1Click .. PPAGE4Click

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  void BuildPanels();
  // A grid with component name Name that reads as Spoken.
  QTableView* MakeGrid(const char* Name, const char* Spoken, RegGridModel* Model, QMenu* Help);
  void SpeakGroups();
  void PaintPageButtons();
  void IndClick(int Sel, TRegPanel* Group);
  // Writes through the command layer; every value cell then shows the image again.
  void Write(const RegWrites& Writes);
  // Opens the keypad for Ask and writes what it returns.
  void AskAndWrite(const QWidget* Control, const QRect& Rect, const RegKeypadAsk& Ask);
  QTableView* GridOf(RegGridKind Kind) const;
  RegGridModel* ModelOf(RegGridKind Kind) const;
};

extern TLu_Reg2* Lu_Reg2;
