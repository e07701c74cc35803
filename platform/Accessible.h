#pragma once
// What screen readers and GUI test tools read from the windows: drop-down lists announced
// by their name rather than by their current item, and labels that show a value.

#include <QComboBox>
#include <QString>

class QLabel;

// A drop-down list whose accessible name is its accessibleName, else the text of the label
// tied to it (buddy), else its component name; its current item is its value. Qt's own
// list gives its current item as its name on Linux, so an empty list has none at all.
class NamedComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit NamedComboBox(QWidget* Parent = nullptr);
};

// A label that shows a value (a status panel, a result, a register): its accessible name
// is its text, and its component name (the object name unless Description is given)
// stays readable as its accessible description.
void MarkValueLabel(QLabel* Label, const QString& Description = QString());
bool IsValueLabel(const QWidget* Widget);
