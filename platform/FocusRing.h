#pragma once
// Keyboard focus that shows. The control with the focus gets a ring two pixels wide that
// differs from what it covers by at least 3:1: the focus colour over light backgrounds,
// white over dark ones (a changed register, a mark, a switch that is on). The program's
// style draws every control's focus that way; the drawn switches, panels and grid cells
// draw the same ring themselves, over the colour they know they have.

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

class QPainter;
class QWidget;

// The contrast ratio of two colours as the accessibility guidelines reckon it, 1 to 21.
double ContrastRatio(const QColor& A, const QColor& B);

// The ring's colour over Background: the focus colour, or white where that stands out more.
QColor FocusRingColour(const QColor& Background);

// A ring two pixels wide just inside Rect.
void PaintFocusRing(QPainter& Painter, const QRect& Rect, const QColor& Background);

// The program's style from now on: the one in force, drawing focus as above and the menu
// title that the keyboard is on (after Alt) framed. Once is enough; again changes nothing.
void UseVisibleFocus();

// A control that draws its own ring: the style leaves its focus alone. In its paint event,
// after it has drawn itself, it calls PaintOwnFocus, which draws the ring while it has the
// focus.
void DrawsOwnFocus(QWidget* Control);
void PaintOwnFocus(QWidget* Control, const QRect& Rect, const QColor& Background);

// A grid's cells as the style draws them, the current cell framed by the ring over its own
// colour while the grid has the focus (the style's frame knows only the grid's colour).
class FocusRingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
