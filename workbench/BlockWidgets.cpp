/*
 * Builds the controls shared by the block windows and decides their colours. Diagrams and glyphs
 * are rendered from SVG files in the compiled-in forms resource, which is registered the first
 * time a name is resolved. One-bit panels and indicators take a PanelLook, turn it into a style
 * sheet through PanelLookStyle, and skip the style sheet when the look repeats. TBlockPanel gets
 * an accessibility interface whose toggle action clicks it. The factory functions place each
 * control with a Place, and RunHandler turns a std::exception thrown by a handler into an error
 * message box.
 */
#include "workbench/BlockWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <exception>

#include "platform/FocusRing.h"
#include "platform/Ui.h"
#include "workbench/OpCmpBlockLogic.h"

// The compiled-in pictures live in a static library; naming them here keeps them linked
// into every program that shows a block window.
static void InitFormResources() { Q_INIT_RESOURCE(forms); }

static QString FormResource(const QString& Name) {
  // The static initializer runs once, at the first call, so the resource is registered before any
  // ":/forms" path is used.
  static const bool loaded = (InitFormResources(), true);
  (void)loaded;
  return QStringLiteral(":/forms/%1.svg").arg(Name);
}

void SetBlockFont(QWidget* Form) {
  QFont font = Form->font();
  font.setPixelSize(11);
  Form->setFont(font);
}

QPixmap BlockGlyph(const QString& Name, QSize Size) {
  QPixmap pixmap(Size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(FormResource(Name));
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(Size)));
  return pixmap;
}

TDiagramPanel::TDiagramPanel(const QString& Diagram, QSize DiagramSize, QWidget* Parent)
    : QFrame(Parent),
      renderer_(new QSvgRenderer(FormResource(Diagram), this)),
      size_(DiagramSize) {
  setFrameShape(QFrame::NoFrame);
}

void TDiagramPanel::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  const qreal ratio = devicePixelRatioF();
  // Re-rendered on the first paint and whenever the device pixel ratio changes: at ratio 2 a
  // 400x300 diagram becomes an 800x600 pixmap drawn at 400x300 logical pixels.
  if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio) {
    drawn_ = QPixmap(size_ * ratio);
    drawn_.setDevicePixelRatio(ratio);
    drawn_.fill(Qt::transparent);
    QPainter picture(&drawn_);
    renderer_->render(&picture, QRectF(QPointF(0, 0), QSizeF(size_)));
  }
  QPainter painter(this);
  // The clip limits copying to the region being repainted, so a control repainting over the
  // diagram copies only its own area.
  painter.setClipRegion(Event->region());
  painter.drawPixmap(0, 0, drawn_);
}

TDiagramPanel* NewDiagramPanel(QWidget* Form, const QString& Diagram, QSize DiagramSize, const Place& Where) {
  auto* panel = new TDiagramPanel(Diagram, DiagramSize, Form);
  panel->setObjectName("Panel1");
  panel->setAccessibleName(Form->windowTitle() + QStringLiteral(" block"));
  Where.Put(panel);
  return panel;
}

// On uses the Active Highlight colour, so it does not change when the window loses focus. OffFace,
// and any other value, falls through to the button colour.
QColor PanelLookBackground(PanelLook Look) {
  const QPalette pal = QApplication::palette();
  switch (Look) {
    case PanelLook::On:
      return pal.color(QPalette::Active, QPalette::Highlight);
    case PanelLook::Off:
      return pal.color(QPalette::Base);
    case PanelLook::OffFace:
      break;
  }
  return pal.color(QPalette::Button);
}

QString PanelLookStyle(PanelLook Look, const char* Widget, bool Border) {
  const QColor back = PanelLookBackground(Look);
  // Only On switches the text to the Base colour; both off looks use black text.
  const QColor text = Look == PanelLook::On ? QApplication::palette().color(QPalette::Base) : QColor(Qt::black);
  // A bordered control gets a solid dark 1-pixel line; a flat one gets a grey outset line.
  return QStringLiteral("%1{background-color:%2;color:%3;border:%4;padding:0px;}")
      .arg(QLatin1String(Widget), back.name(), text.name(),
           Border ? QStringLiteral("1px solid #404040") : QStringLiteral("1px outset #a0a0a0"));
}

namespace {

// A one-bit panel as a screen reader or a test tool meets it: a check box whose actions
// click it, as a person does (Qt's own toggles it without the click that writes the field).
class BlockPanelAccessible final : public QAccessibleWidget {
 public:
  explicit BlockPanelAccessible(TBlockPanel* Panel) : QAccessibleWidget(Panel, QAccessible::CheckBox) {}

  QString text(QAccessible::Text Kind) const override {
    // With no accessible name set, the panel's caption serves as its name.
    if (Kind == QAccessible::Name && Panel()->accessibleName().isEmpty()) return Panel()->text();
    return QAccessibleWidget::text(Kind);
  }
  QAccessible::State state() const override {
    QAccessible::State S = QAccessibleWidget::state();
    S.checkable = true;
    // The checked state comes from isChecked, which SetLook keeps in step with the look.
    S.checked = Panel()->isChecked();
    return S;
  }
  QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& Action) override {
    // Both the toggle and press actions click only an enabled panel, which runs the same handler
    // as a mouse click; every other action goes to the base class.
    if ((Action == toggleAction() || Action == pressAction()) && Panel()->isEnabled()) Panel()->click();
    else QAccessibleWidget::doAction(Action);
  }

 private:
  TBlockPanel* Panel() const { return static_cast<TBlockPanel*>(widget()); }
};

// Returns nullptr for every other class, which leaves those objects to Qt's other factories.
QAccessibleInterface* BlockPanelFactory(const QString& ClassName, QObject* Object) {
  if (ClassName == QLatin1String("TBlockPanel"))
    if (auto* Panel = qobject_cast<TBlockPanel*>(Object)) return new BlockPanelAccessible(Panel);
  return nullptr;
}

}  // namespace

TBlockPanel::TBlockPanel(const QString& Name, const QString& Caption, QWidget* Parent, bool Border)
    : QPushButton(Parent), border_(Border) {
  // Installed once, when the first panel is constructed.
  static const bool Installed = (QAccessible::installFactory(BlockPanelFactory), true);
  (void)Installed;
  setObjectName(Name);
  setText(Caption);  // here, not in QPushButton's constructor: a screen reader asking then would get Qt's button
  // Tab focus only, so a mouse click does not move the focus.
  setFocusPolicy(Qt::TabFocus);
  setCheckable(true);
  DrawsOwnFocus(this);
  // The style sheet is still empty here, so this first SetLook always applies a look.
  SetLook(PanelLook::Off);
}

void TBlockPanel::paintEvent(QPaintEvent* Event) {
  QPushButton::paintEvent(Event);
  // The ring is drawn 1 pixel inside the edge, over the look's background colour.
  PaintOwnFocus(this, rect().adjusted(1, 1, -1, -1), PanelLookBackground(look_));
}

void TBlockPanel::SetLook(PanelLook Look) {
  {
    // A click toggles the check itself; the field's value decides it, even when the write
    // did not reach the chip and the look stays.
    const QSignalBlocker Block(this);
    // Signals are blocked so that setting the check state does not emit toggled or clicked again.
    setChecked(Look == PanelLook::On);
  }
  // The check state is set before this early return, so it is updated even when the style is
  // skipped.
  if (!styleSheet().isEmpty() && Look == look_) return;  // a style sheet costs; refreshes repeat
  look_ = Look;
  setStyleSheet(PanelLookStyle(Look, "QPushButton", border_));
}

TBlockIndicator::TBlockIndicator(const QString& Name, const QString& Caption, QWidget* Parent)
    : QLabel(Caption, Parent) {
  setObjectName(Name);
  setAlignment(Qt::AlignCenter);
  // look_ already holds OffFace, but the empty style sheet means this call still applies it.
  SetLook(PanelLook::OffFace);
}

void TBlockIndicator::SetLook(PanelLook Look) {
  if (!styleSheet().isEmpty() && Look == look_) return;
  look_ = Look;
  // What the colours show, said in words.
  setAccessibleDescription(Look == PanelLook::On ? QStringLiteral("on") : QStringLiteral("off"));
  setStyleSheet(PanelLookStyle(Look, "QLabel", true));
}

TGlyphButton::TGlyphButton(const QString& Name, const QString& Glyph, const QRect& Bounds,
                           QWidget* Parent)
    : QToolButton(Parent) {
  setObjectName(Name);
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setGeometry(Bounds);
  // The icon is rendered at the button's full bounds, so the glyph fills the button.
  setIconSize(Bounds.size());
  setIcon(QIcon(BlockGlyph(Glyph, Bounds.size())));
  setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0px;background:transparent;}"));
  DrawsOwnFocus(this);
}

// The diagram under the glyphs and captions is light.
void TGlyphButton::paintEvent(QPaintEvent* Event) {
  QToolButton::paintEvent(Event);
  PaintOwnFocus(this, rect(), Qt::white);
}

TCaptionButton::TCaptionButton(const QString& Name, const QString& Caption, QWidget* Parent)
    : QPushButton(Caption, Parent) {
  setObjectName(Name);
  setFlat(true);
  setStyleSheet(QStringLiteral(
      "QPushButton{border:none;background:transparent;font-weight:bold;padding:0px;text-align:left;}"));
  DrawsOwnFocus(this);
}

void TCaptionButton::paintEvent(QPaintEvent* Event) {
  QPushButton::paintEvent(Event);
  PaintOwnFocus(this, rect(), Qt::white);
}

TBlockPanel* NewFlatPanel(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  auto* panel = new TBlockPanel(Name, Caption, Parent, false);
  Where.Put(panel);
  return panel;
}

TGlyphButton* NewGlyphButton(QWidget* Parent, const QString& Name, const QString& Glyph, const Place& Where) {
  // The constructor sets the geometry from Where's bounds, so Where.Put is not called.
  return new TGlyphButton(Name, Glyph, Where.Bounds(), Parent);
}

QLabel* NewGlyph(QWidget* Parent, const QString& Name, const QString& Glyph, const Place& Where) {
  QLabel* label = NewLabel(Parent, Name, QString());
  // The pixmap is rendered at Where's size before the label is placed.
  label->setPixmap(BlockGlyph(Glyph, Where.Bounds().size()));
  Where.Put(label);
  return label;
}

QLabel* NewBlockLabel(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  QLabel* label = NewLabel(Parent, Name, Text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  Where.Put(label);
  return label;
}

QLabel* NewBlockValue(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  QLabel* label = NewBlockLabel(Parent, Name, Text, Where);
  MarkValueLabel(label);
  return label;
}

void SetLabelText(QLabel* Label, const QString& Text) {
  // An unchanged text returns early. The label only widens and never shrinks: a 40-pixel label
  // whose text needs 55 pixels becomes 55 pixels wide.
  if (Label->text() == Text) return;
  Label->setText(Text);
  const int fit = Label->sizeHint().width();
  if (fit > Label->width()) Label->resize(fit, Label->height());
}

QStringList CodeItems(int Bits) {
  QStringList items;
  // Makes 2^Bits items; 3 bits gives 8.
  for (int i = 0; i < (1 << Bits); ++i) items << PositionCode(i, Bits);
  return items;
}

void RunHandler(QWidget* Owner, const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    TheUi().Message(Owner, Owner->windowTitle(), QString::fromLocal8Bit(e.what()),
                    BlockingUi::Icon::Error);
  }
}

void PaintPositionLabel(QLabel* Label, bool On) {
  // The "positionOn" property records the state last painted. It is unset on the first call, so
  // the first call always applies a style.
  const QVariant Shown = Label->property("positionOn");
  if (Shown.isValid() && Shown.toBool() == On) return;  // style sheets cost; refreshes repeat
  const QPalette pal = QApplication::palette();
  // The position in force gets a black background with text in the Base colour.
  Label->setStyleSheet(On ? QStringLiteral("QLabel{background-color:#000000;color:%1;}")
                                .arg(pal.color(QPalette::Base).name())
                          : QStringLiteral("QLabel{background-color:%1;color:#000000;}")
                                .arg(pal.color(QPalette::Button).name()));
  Label->setProperty("positionOn", On);
}
