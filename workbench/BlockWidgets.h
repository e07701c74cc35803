#pragma once
// Controls shared by the block windows: the diagram under the controls, one-bit panels
// (clickable or display only), glyph buttons and pictures, bold labels and fixed lists.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QSignalBlocker>
#include <QToolButton>
#include <array>
#include <functional>

#include "links/ChipModel.h"
#include "platform/Accessible.h"
#include "platform/FormControls.h"
#include "workbench/AdcBlockLogic.h"

class QSvgRenderer;

// The block windows' small dialog font (11 pixels), so captions fit their designed sizes.
void SetBlockFont(QWidget* Form);

// A picture of forms/<Name>.svg at Size (transparent background).
QPixmap BlockGlyph(const QString& Name, QSize Size);

// The panel that holds a block's controls over its diagram, drawn at its top left. The
// diagram is drawn once into a picture: a control repainting over it costs no drawing.
class TDiagramPanel : public QFrame {
  Q_OBJECT
 public:
  TDiagramPanel(const QString& Diagram, QSize DiagramSize, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QSvgRenderer* renderer_;
  QSize size_;
  QPixmap drawn_;
};

// A block window's diagram panel "Panel1", drawn from forms/<Diagram>.svg, at Where.
TDiagramPanel* NewDiagramPanel(QWidget* Form, const QString& Diagram, QSize DiagramSize, const Place& Where);

// The style sheet colours of a look: on = caption colour with window text, off = window
// colour or button face with black text.
QString PanelLookStyle(PanelLook Look, const char* Widget, bool Border);
QColor PanelLookBackground(PanelLook Look);

// A one-bit panel that a click toggles; checked while "on", so its state reads out too, and
// a screen reader's toggle clicks it.
class TBlockPanel : public QPushButton {
  Q_OBJECT
 public:
  TBlockPanel(const QString& Name, const QString& Caption, QWidget* Parent, bool Border = true);
  void SetLook(PanelLook Look);
  PanelLook Look() const { return look_; }

 protected:
  // The focus ring inside the border, over the look's colour.
  void paintEvent(QPaintEvent* Event) override;

 private:
  PanelLook look_ = PanelLook::Off;
  bool border_;
};

// A one-bit panel that only shows its field. It reads as its caption, with "on" or "off"
// as its description.
class TBlockIndicator : public QLabel {
  Q_OBJECT
 public:
  TBlockIndicator(const QString& Name, const QString& Caption, QWidget* Parent);
  void SetLook(PanelLook Look);
  PanelLook Look() const { return look_; }

 private:
  PanelLook look_ = PanelLook::OffFace;
};

// A flat button showing a glyph; its form names it after what it switches. The focus ring
// frames the glyph.
class TGlyphButton : public QToolButton {
  Q_OBJECT
 public:
  TGlyphButton(const QString& Name, const QString& Glyph, const QRect& Bounds, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

// A button drawn as a bold caption of the diagram (no border, no face); the focus ring
// frames it.
class TCaptionButton : public QPushButton {
  Q_OBJECT
 public:
  TCaptionButton(const QString& Name, const QString& Caption, QWidget* Parent);

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

// Makers for a block window's table of controls (see MakeControls).
// A one-bit panel drawn without a border.
TBlockPanel* NewFlatPanel(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where);
// A glyph button at Where's rectangle.
TGlyphButton* NewGlyphButton(QWidget* Parent, const QString& Name, const QString& Glyph, const Place& Where);
// A glyph that is only a picture, at Where's rectangle; what it shows is read elsewhere.
QLabel* NewGlyph(QWidget* Parent, const QString& Name, const QString& Glyph, const Place& Where);
// A bold caption of the diagram, and a bold label that shows a value.
QLabel* NewBlockLabel(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where);
QLabel* NewBlockValue(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where);
// A fixed drop-down list of Items, nothing selected, Dropped items at a time.
inline auto BlockList(const QStringList& Items, int Dropped = 8) { return ListOf(Items, -1, Dropped); }
// Sets a label's text and widens it to fit, as an auto-sized label does.
void SetLabelText(QLabel* Label, const QString& Text);

// The items "0..0" to "1..1" of a Bits-bit field.
QStringList CodeItems(int Bits);

// Runs a handler; an exception ends it with a message box instead of leaving the event loop.
void RunHandler(QWidget* Owner, const std::function<void()>& Handler);

// Draws a position label: white on black for the position in force, else black on the
// button face.
void PaintPositionLabel(QLabel* Label, bool On);

// Paints a position selector: position Value on, every other position off.
template <size_t N>
void PaintPositions(const std::array<QLabel*, N>& On, const std::array<QLabel*, N>& Off,
                    const std::array<QLabel*, N>& Labels, uint8_t Value) {
  for (size_t i = 0; i < N; ++i) {
    const bool on = i == Value;
    On[i]->setVisible(on);
    Off[i]->setVisible(!on);
    PaintPositionLabel(Labels[i], on);
  }
}

// Applies a loaded selector: a missing position gets its switches disabled and its label
// (and picture) hidden; the list holds the codes of the usable positions.
template <size_t N>
void ApplySelector(const ChipSelector& Selector, const std::array<QLabel*, N>& On,
                   const std::array<QLabel*, N>& Off, const std::array<QLabel*, N>& Labels,
                   const std::array<QLabel*, N>* Images, QComboBox* List) {
  if (!Selector.Loaded) return;
  for (size_t i = 0; i < N; ++i) {
    const bool exists = Selector.Exists[i];
    On[i]->setEnabled(exists);
    Off[i]->setEnabled(exists);
    Labels[i]->setVisible(exists);
    if (exists) Labels[i]->setText(Selector.Caption[i]);
    if (Images) (*Images)[i]->setVisible(exists);
  }
  const QSignalBlocker block(List);
  List->clear();
  List->addItems(Selector.Codes);
  List->setCurrentIndex(Selector.Selected < List->count() ? Selector.Selected : -1);
}
