/*
 * Draws a two-pixel ring around whatever holds the keyboard focus, in the fixed focus colour or in
 * white, whichever contrasts more with the background. VisibleFocusStyle wraps the style in force:
 * it replaces that style's focus rectangle with the ring, and adds the ring after the wrapped
 * style draws a focused line edit, push button, combo box, menu bar title or a grid without a
 * current cell. Widgets marked by DrawsOwnFocus are skipped by the style and call PaintOwnFocus
 * themselves. FocusRingDelegate rings a grid's current cell over that cell's own colour.
 */
#include "platform/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// A dark blue: 10:1 on white, 9:1 on the window colour.
const QColor FocusColour(0x0b, 0x3b, 0x8c);
// Both the thickness of each band and half the smallest rectangle that gets a ring: anything under
// 4 pixels wide or high gets none.
constexpr int RingWidth = 2;
// Dynamic property set by DrawsOwnFocus and read by OwnsFocus; while it is true, the style paints
// no ring for that widget.
constexpr char OwnFocusProperty[] = "luOwnFocusRing";

// Relative luminance: each channel is linearised (at or below 0.04045 divided by 12.92, above it
// raised to 2.4), then weighted, so white gives 1 and black 0.
double Luminance(const QColor& C) {
  const auto Channel = [](double V) { return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4); };
  return 0.2126 * Channel(C.redF()) + 0.7152 * Channel(C.greenF()) + 0.0722 * Channel(C.blueF());
}

// The program's style with focus that shows; everything else is the style it wraps.
class VisibleFocusStyle final : public QProxyStyle {
 public:
  explicit VisibleFocusStyle(QStyle* Base) : QProxyStyle(Base) {}

  void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override {
    // The wrapped style's own focus rectangle is never drawn. The ring takes its place, over the
    // option's background colour when it carries a valid one, else over the window colour.
    if (Element == PE_FrameFocusRect) {
      if (OwnsFocus(Widget)) return;
      QColor Back = Option->palette.color(QPalette::Window);
      if (const auto* Focus = qstyleoption_cast<const QStyleOptionFocusRect*>(Option);
          Focus && Focus->backgroundColor.isValid())
        Back = Focus->backgroundColor;
      PaintFocusRing(*Painter, Option->rect, Back);
      return;
    }
    QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
    // Every other primitive is drawn as the wrapped style draws it; the ring is added on top only
    // while the option carries State_HasFocus.
    if (!Focused(Option) || OwnsFocus(Widget)) return;
    if (Element == PE_FrameLineEdit) PaintFocusRing(*Painter, Option->rect, Option->palette.color(QPalette::Base));
    // A grid without a current cell shows the focus around itself.
    if (const auto* View = qobject_cast<const QAbstractItemView*>(Widget);
        Element == PE_Frame && View && !View->currentIndex().isValid())
      PaintFocusRing(*Painter, Option->rect, Option->palette.color(QPalette::Base));
  }

  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget) const override {
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
    if (Element == CE_PushButton && Focused(Option) && !OwnsFocus(Widget))
      PaintFocusRing(*Painter, Option->rect, Option->palette.color(QPalette::Button));
    // After Alt the menu bar holds the keyboard on a title that the wrapped style leaves
    // unmarked until its menu opens.
    if (Element == CE_MenuBarItem && (Option->state & State_Selected) && !(Option->state & State_Sunken) &&
        Widget && Widget->hasFocus())
      PaintFocusRing(*Painter, Option->rect, Option->palette.color(QPalette::Window));
  }

  void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option, QPainter* Painter,
                          const QWidget* Widget) const override {
    if (Control != CC_ComboBox || !Focused(Option) || OwnsFocus(Widget))
      return QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
    // The ring round the whole list, in place of the wrapped style's frame round its text.
    QStyleOptionComboBox Plain(*qstyleoption_cast<const QStyleOptionComboBox*>(Option));
    Plain.state &= ~State_KeyboardFocusChange;
    QProxyStyle::drawComplexControl(Control, &Plain, Painter, Widget);
    PaintFocusRing(*Painter, Option->rect, Option->palette.color(QPalette::Button));
  }

 private:
  static bool OwnsFocus(const QWidget* Widget) { return Widget && Widget->property(OwnFocusProperty).toBool(); }
  // Shown however the focus came: a window opened from the keyboard has its first control
  // focused before any Tab.
  static bool Focused(const QStyleOption* Option) { return Option->state & State_HasFocus; }
};

}  // namespace

// The lighter luminance plus 0.05 over the darker plus 0.05: white on black gives 1.05/0.05 = 21,
// and any colour on itself gives 1.
double ContrastRatio(const QColor& A, const QColor& B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// A tie keeps the focus colour. On white, white scores 1 and the blue wins; on black, white scores
// 21 and wins.
QColor FocusRingColour(const QColor& Background) {
  return ContrastRatio(FocusColour, Background) >= ContrastRatio(Qt::white, Background) ? FocusColour
                                                                                          : QColor(Qt::white);
}

void PaintFocusRing(QPainter& Painter, const QRect& Rect, const QColor& Background) {
  // The top and bottom bands run the full width; the side bands fill only the rows between them,
  // so no pixel is painted twice. Rect.bottom() is top + height - 1, so a rectangle at y 0 that is
  // 10 high gets its bottom band on rows 8 and 9.
  if (Rect.width() < 2 * RingWidth || Rect.height() < 2 * RingWidth) return;
  const QColor Ring = FocusRingColour(Background);
  const int W = Rect.width(), H = Rect.height();
  Painter.fillRect(QRect(Rect.left(), Rect.top(), W, RingWidth), Ring);
  Painter.fillRect(QRect(Rect.left(), Rect.bottom() - RingWidth + 1, W, RingWidth), Ring);
  Painter.fillRect(QRect(Rect.left(), Rect.top() + RingWidth, RingWidth, H - 2 * RingWidth), Ring);
  Painter.fillRect(QRect(Rect.right() - RingWidth + 1, Rect.top() + RingWidth, RingWidth, H - 2 * RingWidth), Ring);
}

void FocusRingDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  // The cell is painted with focus cleared, so the wrapped style draws no focus frame of its own;
  // the ring is added only when the original option had focus.
  QStyleOptionViewItem Plain(Option);
  Plain.state &= ~QStyle::State_HasFocus;
  QStyledItemDelegate::paint(Painter, Plain, Index);
  if (!(Option.state & QStyle::State_HasFocus)) return;
  QStyleOptionViewItem Shown(Plain);
  // initStyleOption fills in the cell's own selection state and background brush from the model. A
  // brush that is set outranks the palette colour.
  initStyleOption(&Shown, Index);
  QColor Back = Shown.palette.color((Shown.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base);
  if (Shown.backgroundBrush.style() != Qt::NoBrush) Back = Shown.backgroundBrush.color();
  PaintFocusRing(*Painter, Option.rect, Back);
}

void UseVisibleFocus() {
  // Returning when the style is already ours keeps a second call from wrapping a proxy in another
  // proxy.
  if (dynamic_cast<VisibleFocusStyle*>(QApplication::style())) return;
  // The style in force, made anew: the proxy owns what it wraps.
  QStyle* Base = QStyleFactory::create(QApplication::style()->name());
  // When the style's name cannot be made anew, Fusion is wrapped instead.
  QApplication::setStyle(new VisibleFocusStyle(Base ? Base : QStyleFactory::create(QStringLiteral("Fusion"))));
}

void DrawsOwnFocus(QWidget* Control) {
  if (Control) Control->setProperty(OwnFocusProperty, true);
}

void PaintOwnFocus(QWidget* Control, const QRect& Rect, const QColor& Background) {
  // Control must not be null here, unlike in DrawsOwnFocus; no ring is drawn while it lacks the
  // focus.
  if (!Control->hasFocus()) return;
  QPainter Painter(Control);
  PaintFocusRing(Painter, Rect, Background);
}
