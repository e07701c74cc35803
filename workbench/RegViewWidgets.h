#pragma once
// The register view's building blocks: a clickable panel and the table model that shows
// one of its grids from RegViewLogic.

#include <QAbstractTableModel>
#include <QColor>
#include <QLabel>
#include <functional>
#include <optional>
#include <vector>

#include "platform/FocusRing.h"
#include "workbench/RegView.h"

QColor RegLookText(RegLook Look);
QColor RegLookBackground(RegLook Look);

// A panel that reports a click (press and release on it); a click on a panel inside
// another one reaches only the inner panel. It reads as its text (or its accessible name);
// one that takes the keyboard reads as a button.
class TRegPanel : public QLabel {
  Q_OBJECT
 public:
  TRegPanel(const QString& Name, const QString& Caption, QWidget* Parent);
  void SetColours(const QColor& Text, const QColor& Background);
  enum class Bevel { Raised, Lowered };
  void SetBevel(Bevel B);
  // Tab reaches the panel; Space, Enter or the menu key click it.
  void TakeKeyboard();
  // A choice among panels (a page button): the one in force reads as checked.
  void SetCurrent(bool Current);
  bool IsChoice() const { return choice_; }
  bool IsCurrent() const { return current_; }
  void Click() { emit clicked(); }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor text_, background_;
  bool choice_ = false, current_ = false;
  bool bevelSet_ = false;
  Bevel bevel_ = Bevel::Raised;
};

// One grid of the view (SREG, SByteReg or SWordReg), read from the logic's cell texts and looks.
class RegGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  RegGridModel(const RegViewLogic& Logic, RegGridKind Kind, QObject* Parent);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  // What a screen reader hears a cell with (the headers are not shown). The byte and word
  // grids: a column's header is the register name above the value in the band of rows
  // that holds the current cell (ShowHeadersOf); rows have none. The bit grid: "Bit 7" to
  // "Bit 0" over the bits, each row its register's name.
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  // The current cell moved to Row: the column headers name the registers of its band.
  void ShowHeadersOf(int Row);

  // Runs Change, which may resize the grid, as a model reset.
  void Rebuild(const std::function<void()>& Change);
  // Any cell's text or look may have changed: the cells that did repaint.
  void Repaint();

 private:
  struct Shown {
    QString Text;
    RegLook Look = RegLook::Face;
    bool operator==(const Shown&) const = default;
  };
  Shown ShownAt(int Col, int Row) const;
  // The state of an existing bit of the bit grid; none for any other cell.
  std::optional<bool> BitAt(const QModelIndex& Index) const;

  const RegViewLogic& logic_;
  RegGridKind kind_;
  int nameRow_ = 0;  // the name row of the current cell's band
  std::vector<Shown> shown_;  // what the view was last told, row by row
};

// Draws the current cell with the cell's own colours (the focus ring marks it).
class RegCellDelegate : public FocusRingDelegate {
 public:
  using FocusRingDelegate::FocusRingDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};
