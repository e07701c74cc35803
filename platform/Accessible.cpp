#include "platform/Accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

constexpr char ValueLabelProperty[] = "luValueLabel";

class NamedComboAccessible final : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* List) : QAccessibleWidget(List, QAccessible::ComboBox) {}

  QString text(QAccessible::Text Kind) const override {
    if (Kind == QAccessible::Value) return List()->currentText();
    QString Text = QAccessibleWidget::text(Kind);  // the name: accessibleName, else the buddy's text
    if (Kind == QAccessible::Name && Text.isEmpty()) Text = List()->objectName();
    return Text;
  }

  // The drop-down, as Qt's own list offers it.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int Index) const override {
    return Index == 0 ? QAccessible::queryAccessibleInterface(Popup()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    return Child && Child->object() == Popup() ? 0 : -1;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& Action) override {
    if (Action != showMenuAction() && Action != pressAction()) return;
    if (List()->view()->isVisible())
      List()->hidePopup();
    else
      List()->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
  QWidget* Popup() const { return List()->view()->parentWidget(); }
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
  if (ClassName == QLatin1String("NamedComboBox"))
    if (auto* List = qobject_cast<NamedComboBox*>(Object)) return new NamedComboAccessible(List);
  return nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* Parent) : QComboBox(Parent) {
  static const bool Installed = (QAccessible::installFactory(Factory), true);
  (void)Installed;
}

void MarkValueLabel(QLabel* Label, const QString& Description) {
  if (!Label) return;
  Label->setAccessibleName(QString());  // the text is the name
  Label->setAccessibleDescription(Description.isEmpty() ? Label->objectName() : Description);
  Label->setProperty(ValueLabelProperty, true);
}

bool IsValueLabel(const QWidget* Widget) { return Widget && Widget->property(ValueLabelProperty).toBool(); }
