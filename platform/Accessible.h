#pragma once
// What screen readers and GUI test tools read from the windows: drop-down lists that give
// their current item and their caption, and labels that show a value.

#include <QComboBox>
#include <QString>

class QAbstractItemView;
class QLabel;

// A drop-down list read as Qt's accessibility bridge on Linux passes a list on: its name is
// its current item (the bridge passes no value for a list), its caption comes through the
// "labelled by" relation of the labels whose buddy it is, wherever they sit in the window.
// A list without a current item reads as its caption.
class NamedComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit NamedComboBox(QWidget* Parent = nullptr);
};

// Gives a list that shows no caption of its own one that screen readers reach: a hidden
// label beside it whose buddy it is. A caption tied later (TieCaption) takes its place.
void SetListCaption(QComboBox* List, const QString& Caption);
// Removes the hidden caption SetListCaption gave List.
void DropListCaption(QComboBox* List);
// The caption a list reads with: the text (or accessible name) of the first label whose
// buddy it is; empty when it has none.
QString ListCaption(const QComboBox* List);

// A label that shows a value (a status panel, a result, a register): its accessible name
// is its text; Description, when given, says what the value is, in words a person uses.
// Its caption, if it has one, is a label whose buddy it is (see TieCaption).
void MarkValueLabel(QLabel* Label, const QString& Description = QString());
bool IsValueLabel(const QWidget* Widget);

// A grid that the keyboard comes back to (by Tab, or when a keypad or a menu that took it
// closes) tells screen readers which cell it is on, as that cell reads once the handler
// that ran has written to it; Qt itself names only the grid.
void AnnounceCellOnFocus(QAbstractItemView* View);

// Every change of a cell of View's model (a keypad, a menu, typing, a file, a read from the
// board, another view's write) tells screen readers what changed of that cell: its name, its
// description, its checked state, as Qt does for an item edited in place, so that a client
// that keeps what it heard (as AT-SPI clients do) has the new value and not the one before.
// View has its model already.
void AnnounceCellChanges(QAbstractItemView* View);
