#pragma once
// One way to make a form's controls. Each carries its component name as its object name and
// reads through the accessibility layer as a person would say it: a button or a box as its
// caption, an edit as the caption tied to it, a list as its current item and a label that
// shows a value as that value, each with its caption. A form lists its controls as a table
// of name, caption and place (MakeControls), in the order they are made, which is also
// their tab order.

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QWidget;

// Where a control goes: a rectangle on its parent (a zero width fits it to its caption), a
// cell of a grid layout, the next slot of a box layout, or, by default, nowhere yet.
class Place {
 public:
  Place() = default;
  Place(int X, int Y, int Width, int Height);
  Place(QGridLayout* Grid, int Row, int Column, int ColumnSpan = 1);
  Place(QBoxLayout* Box, int Stretch = 0);

  const QRect& Bounds() const { return bounds_; }
  void Put(QWidget* Control) const;

 private:
  enum class Kind { None, Rect, Grid, Box };
  Kind kind_ = Kind::None;
  QRect bounds_;
  QGridLayout* grid_ = nullptr;
  QBoxLayout* box_ = nullptr;
  int row_ = 0, column_ = 0, span_ = 1, stretch_ = 0;
};

// The makers, each (Parent, Name, Caption, Where): the control is made on Parent and put at
// Where once it is dressed.
QLabel* NewLabel(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where = Place());
// A label that shows a value: it reads as its text (see MarkValueLabel).
QLabel* NewValueLabel(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where = Place());
QPushButton* NewButton(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where = Place());
QCheckBox* NewCheckBox(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where = Place());
QRadioButton* NewRadioButton(QWidget* Parent, const QString& Name, const QString& Caption,
                             const Place& Where = Place());
QGroupBox* NewGroupBox(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where = Place());
// An edit holding Text.
QLineEdit* NewEdit(QWidget* Parent, const QString& Name, const QString& Text, const Place& Where = Place());
// A drop-down list (a NamedComboBox) of Items showing item Selected (-1: none) and Dropped
// items at a time. It reads as its current item with its caption: the caption tied to it,
// else Caption, which it shows nowhere (SetListCaption).
QComboBox* NewList(QWidget* Parent, const QString& Name, const QString& Caption, const QStringList& Items = {},
                   int Selected = -1, int Dropped = 10, const Place& Where = Place());
// A framed label centred on its caption.
QLabel* NewPanel(QWidget* Parent, const QString& Name, const QString& Caption, QFrame::Shadow Shadow,
                 const Place& Where = Place());
// An entry of a menu (or of a menu bar).
QAction* NewMenuEntry(QWidget* Menu, const QString& Name, const QString& Caption);
// Opens a window's popup menu at At (on the screen), named Name (the window's), with its
// first item current: a screen reader says which menu opened and where the keyboard is.
void PopupMenuAt(QMenu* Menu, const QString& Name, const QPoint& At);

// Selects an item without running the list's handler; an index the list does not hold
// (-1 among them) selects none.
void SelectItem(QComboBox* List, int Index);

// Ties a caption to the control it names: the caption is its buddy. A list or a value label
// reads with the caption (through the buddy's relation); any other control reads as it.
void TieCaption(QLabel* Caption, QWidget* Control);
// Ties the unit shown after a field to it: the field reads with the unit as its description
// and among its captions.
void TieUnit(QLabel* Unit, QWidget* Control);

// The unit shown after a field, in a table row: {Unit{"ms"}, Field, Where}.
struct Unit {
  QString Text;
};

// A maker (for a table row) of a list of Items; see NewList. 10 dropped items is Qt's default.
inline auto ListOf(QStringList Items, int Selected = -1, int Dropped = 10) {
  return [Items = std::move(Items), Selected, Dropped](QWidget* Parent, const QString& Name,
                                                        const QString& Caption, const Place& Where) {
    return NewList(Parent, Name, Caption, Items, Selected, Dropped, Where);
  };
}

// The maker that the type of a row's member names: a list is made by NewList; Qt's other
// controls by their (caption, parent) constructor, a form's own by its (name, caption,
// parent) one.
template <typename Control>
Control* NewControl(QWidget* Parent, const QString& Name, const QString& Caption, const Place& Where) {
  if constexpr (std::is_same_v<Control, QComboBox>) {
    return NewList(Parent, Name, Caption, {}, -1, 10, Where);
  } else {
    Control* Made = nullptr;
    if constexpr (std::is_constructible_v<Control, QString, QString, QWidget*>) {
      Made = new Control(Name, Caption, Parent);
    } else {
      Made = new Control(Caption, Parent);
      Made->setObjectName(Name);
    }
    Where.Put(Made);
    return Made;
  }
}

// One row of a form's table of controls.
class ControlRow {
 public:
  // A control kept in Member, made by the maker its type names.
  template <typename Control>
  ControlRow(Control*& Member, const QString& Name, const QString& Caption, const Place& Where = Place())
      : ControlRow(Member, Name, Caption, Where, &NewControl<Control>) {}
  // A control kept in Member, made by New(Parent, Name, Caption, Where).
  template <typename Control, typename Maker>
  ControlRow(Control*& Member, const QString& Name, const QString& Caption, const Place& Where, Maker New)
      : make_([&Member, Name, Caption, Where, New](QWidget* Parent) { Member = New(Parent, Name, Caption, Where); }) {}
  // A caption that names nothing.
  ControlRow(const QString& Caption, const Place& Where);
  // A caption tied to Control, which may stand further down the table.
  template <typename Control>
  ControlRow(const QString& Caption, Control*& Tied, const Place& Where) : ControlRow(Caption, Where) {
    tie_ = [&Tied, Made = caption_] { TieCaption(*Made, Tied); };
  }
  // A unit tied to Control, which may stand further down the table.
  template <typename Control>
  ControlRow(const Unit& Shown, Control*& Tied, const Place& Where) : ControlRow(Shown.Text, Where) {
    tie_ = [&Tied, Made = caption_] { TieUnit(*Made, Tied); };
  }

 private:
  friend void MakeControls(QWidget* Parent, std::initializer_list<ControlRow> Rows);
  std::function<void(QWidget*)> make_;
  std::function<void()> tie_;
  std::shared_ptr<QLabel*> caption_;  // a caption row's label, once made
};

// Makes the rows' controls on Parent in the order of the table, then ties the captions.
void MakeControls(QWidget* Parent, std::initializer_list<ControlRow> Rows);
