#pragma once
// The RAM view: one 256-byte bank of the RAM image as a 16 x 16 hex grid, writes through
// the hex keypad or by typing, colour marks and hints, the .ram snapshot file and the
// spreadsheet export.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

#include "workbench/RamView.h"
#include "workbench/TMainPanel.h"

class QAction;
class QFrame;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class RamViewModel;

class TLu_RAM : public QWidget, public PlacesItself {
  Q_OBJECT
 public:
  explicit TLu_RAM(QWidget* Parent = nullptr);
  ~TLu_RAM() override;

  QPoint DesignedPlace(QSize Frame, QSize Area) const override;

  // Repaints from the RAM image; Initial marks nothing as changed.
  void RAMDataUpdate(bool Initial);
  void RAMBANKShow();
  void BANKUPDATA() { RAMDataUpdate(false); }
  void RepaintBank();
  // Shows the bank panels and menu items of the banks the chip description defines.
  void ApplyChipModel();

  void MarkCell(bool Mark, bool NewColour, bool All);
  void HintCell(const QString& Text, bool All);
  void SaveRamFile(const QString& FileName);
  void LoadRamFile(const QString& FileName);

  // Grid events. Col and Row count as the grid does: 1..16 for data cells.
  void SGDMouseDown(const QPoint& Pos);
  void SGDDblClick();
  // A typed key on the current cell; false when the key is not passed on to the grid.
  bool SGDKeyPress(QChar Key);
  void SGDSelectCell();
  void FormDeactivate();

  // Menu and panel handlers.
  void SetMarkClick() { MarkCell(true, false, false); }
  void newcolor1Click() { MarkCell(true, true, false); }
  void RstMarkClick() { MarkCell(false, false, false); }
  void RstAllMarkClick();
  void SetHint1Click() {}
  void ResetHint1Click() { HintCell(QString(), false); }
  void ResetAllHint1Click();
  void LoadRamClick();
  void SaveRamClick();
  void Excel1Click();
  void RAMBANKClick(int Bank);

  // What the grid shows (Col, Row 1..16), for whoever reads the view.
  QString CellText(int Col, int Row) const;
  QString RowHeader(int Row) const;
  // The grid cell under a point of the grid's viewport (0, 0 when none).
  QPoint CellAt(const QPoint& Pos) const;
  // The grid's current cell, which the keypad, marks and hints act on (0, 0 when none).
  QPoint CurrentCell() const;

  RamMarks Marks;
  TColor MarkColour = DefaultMarkColour;  // the colour dialog's colour
  QPoint MouseDownPoint;
  bool EditPending = false;
  int EditCol = 0, EditRow = 0;
  QString ExcelFile;  // the last spreadsheet export

  QTableView* SGD = nullptr;
  RamViewModel* Model = nullptr;
  std::array<QPushButton*, RamBankCount> PBank{};
  QMenu* PopupMenu1 = nullptr;
  std::array<QAction*, RamBankCount> RAMBANK{};
  QFrame* PnlHint = nullptr;
  QLabel* LHint = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  QAction* AddItem(const QString& Name, const QString& Caption, void (TLu_RAM::*Handler)());
  void PaintBankPanels();
  // The cell (Col, Row) written from its text, or its "-" put back where nothing exists.
  void WriteCellText(int Col, int Row);
  void WriteRegister(int Addr, uint8_t Value);
  void StoreImageByte(int Addr, uint8_t Value);
  void RepaintCell(int Col, int Row);
  // The all-cell repaint: every cell in turn, driven by the event loop.
  void StartSweep();
  void SweepStep();
  void WatchFrame();
  // The menu, opened from the keyboard at the current cell.
  void PopupAtCurrentCell();

  QTimer* sweep_ = nullptr;
  int sweepStep_ = 0;
  int paintedBank_ = -1;
  QPointer<QMdiSubWindow> frame_;
};

extern TLu_RAM* Lu_RAM;
