/*
 * Makers that create Qt controls, set their object names and accessible text, and then hand them
 * to a Place. A Place sets a geometry, adds to a grid cell, appends to a box layout, or does
 * nothing. MakeControls runs a table of ControlRow in two passes: every row makes its control in
 * table order, then caption and unit rows tie their labels. This lets a caption name a control
 * that appears later in the table. A caption row's make and tie closures share its label through
 * one shared_ptr cell.
 */
#include "platform/FormControls.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/Accessible.h"

Place::Place(int X, int Y, int Width, int Height) : kind_(Kind::Rect), bounds_(X, Y, Width, Height) {}

Place::Place(QGridLayout* Grid, int Row, int Column, int ColumnSpan)
    : kind_(Kind::Grid), grid_(Grid), row_(Row), column_(Column), span_(ColumnSpan) {}

Place::Place(QBoxLayout* Box, int Stretch) : kind_(Kind::Box), box_(Box), stretch_(Stretch) {}

void Place::Put(QWidget* Control) const {
  switch (kind_) {
    case Kind::None:
      break;
    case Kind::Rect:
      Control->setGeometry(bounds_);
      // A zero width means fit the contents: adjustSize keeps the position from setGeometry but
      // takes the size hint. Place(10, 20, 0, 0) puts a button at 10,20 sized to its caption.
      if (bounds_.width() == 0) Control->adjustSize();
      break;
    case Kind::Grid:
      grid_->addWidget(Control, row_, column_, 1, span_);
      break;
    case Kind::Box:
      box_->addWidget(Control, stretch_);
      break;
  }
}

QLabel* NewLabel(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  return NewControl<QLabel>(Parent, Name, Text, Where);
}

QLabel* NewValueLabel(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  QLabel* Label = NewLabel(Parent, Name, Text, Where);
  MarkValueLabel(Label);
  return Label;
}

QPushButton* NewButton(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  return NewControl<QPushButton>(Parent, Name, Caption, Where);
}

QCheckBox* NewCheckBox(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  return NewControl<QCheckBox>(Parent, Name, Caption, Where);
}

QRadioButton* NewRadioButton(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  return NewControl<QRadioButton>(Parent, Name, Caption, Where);
}

QGroupBox* NewGroupBox(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  return NewControl<QGroupBox>(Parent, Name, Caption, Where);
}

QLineEdit* NewEdit(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
  return NewControl<QLineEdit>(Parent, Name, Text, Where);
}

QComboBox* NewList(QWidget* Parent, const QString& Name, const QString& Caption, const QStringList& Items,
                   int Selected, int Dropped, const Place& Where) {
  auto* List = new NamedComboBox(Parent);
  SetListCaption(List, Caption);
  List->addItems(Items);
  List->setCurrentIndex(Selected);
  List->setMaxVisibleItems(Dropped);
  List->setObjectName(Name);
  // Put runs last, so a layout receives a list that is already filled, selected and named.
  Where.Put(List);
  return List;
}

QLabel* NewPanel(QWidget* Parent, const QString& Name, const QString& Caption, QFrame::Shadow Shadow,
                 const Place& Where) {
  // The panel is made without a place, so its frame and alignment are set before Put.
  QLabel* Panel = NewLabel(Parent, Name, Caption);
  Panel->setFrameStyle(QFrame::Panel | Shadow);
  Panel->setAlignment(Qt::AlignCenter);
  Where.Put(Panel);
  return Panel;
}

QAction* NewMenuEntry(QWidget* Menu, const QString& Name, const QString& Caption) {
  auto* Entry = new QAction(Caption, Menu);
  Entry->setObjectName(Name);
  Menu->addAction(Entry);
  return Entry;
}

void PopupMenuAt(QMenu* Menu, const QString& Name, const QPoint& At) {
  Menu->setAccessibleName(Name);
  Menu->popup(At);
  const QList<QAction*> Items = Menu->actions();
  const auto First = std::find_if(Items.cbegin(), Items.cend(),
                                  [](const QAction* A) { return A->isVisible() && A->isEnabled() && !A->isSeparator(); });
  // The first item that is visible, enabled and not a separator becomes current; a menu with none
  // has no current item.
  if (First != Items.cend()) Menu->setActiveAction(*First);
}

void TieCaption(QLabel* Caption, QWidget* Control) {
  Caption->setBuddy(Control);
  // A list reads as its current item and a value label as its value; the caption comes
  // with them through the buddy's relation.
  if (auto* List = qobject_cast<QComboBox*>(Control)) {
    DropListCaption(List);
    return;
  }
  // A value label keeps reading as its value; only other controls take the caption's text as their
  // accessible name.
  if (IsValueLabel(Control)) return;
  Control->setAccessibleName(Caption->text());
}

void TieUnit(QLabel* Unit, QWidget* Control) {
  Unit->setBuddy(Control);
  // The unit becomes the description, so the control's accessible name is left as its caption made
  // it.
  Control->setAccessibleDescription(Unit->text());
}

// The made label goes into a shared cell that the make closure writes and a tie closure reads.
// Both keep the same cell when the row is copied into the initializer list.
ControlRow::ControlRow(const QString& Caption, const Place& Where) : caption_(std::make_shared<QLabel*>(nullptr)) {
  make_ = [Caption, Where, Made = caption_](QWidget* Parent) { *Made = NewLabel(Parent, QString(), Caption, Where); };
}

// All rows are made before any tie runs, because a tie reads a Member that a later row may fill; a
// single pass would tie to a null pointer.
void MakeControls(QWidget* Parent, std::initializer_list<ControlRow> Rows) {
  for (const ControlRow& Row : Rows) Row.make_(Parent);
  for (const ControlRow& Row : Rows)
    if (Row.tie_) Row.tie_();
}

void SelectItem(QComboBox* List, int Index) {
  // The blocker stops the list from signalling the change, so connected handlers do not run. An
  // index outside 0 to count - 1 becomes -1, which clears the selection.
  const QSignalBlocker block(List);
  List->setCurrentIndex(Index >= 0 && Index < List->count() ? Index : -1);
}
