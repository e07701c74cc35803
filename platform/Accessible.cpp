/*
 * Gives drop-down lists, value labels and grid views what screen readers read. The first
 * NamedComboBox installs Factory, so every NamedComboBox gets a NamedComboAccessible. Its name is
 * the current text, else its caption, and its label relations include every label in the window
 * whose buddy it is, as CaptionLabels finds them. SetListCaption, ListCaption and DropListCaption
 * manage those buddy labels, marking hidden ones with a property. CellAnnouncer and
 * ChangeAnnouncer are QObject children of their view and die with it. The first announces the
 * current cell after the view gains focus; the second announces what changed in a cell against
 * what it last recorded.
 */
#include "platform/Accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <algorithm>

namespace {

// Dynamic property names, set to true on the labels they mark; IsValueLabel and DropListCaption
// test them.
constexpr char ValueLabelProperty[] = "luValueLabel";
constexpr char ListCaptionProperty[] = "luListCaption";

// The labels whose buddy List is, anywhere in its window; shown ones first.
QList<QLabel*> CaptionLabels(const QComboBox* List) {
  // Shown labels come before hidden ones, so a visible caption wins over a hidden one made by
  // SetListCaption. Within each group the order is that of findChildren.
  QList<QLabel*> Shown, Hidden;
  for (QLabel* L : List->window()->findChildren<QLabel*>())
    if (L->buddy() == List) (L->isHidden() ? Hidden : Shown) << L;
  return Shown + Hidden;
}

class NamedComboAccessible final : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* List) : QAccessibleWidget(List, QAccessible::ComboBox) {}

  QString text(QAccessible::Text Kind) const override {
    switch (Kind) {
      case QAccessible::Name: {
        // A current item names the list; with none, the caption does, then the list's own
        // accessible name.
        if (!List()->currentText().isEmpty()) return List()->currentText();
        const QString Caption = ListCaption(List());
        return Caption.isEmpty() ? List()->accessibleName() : Caption;
      }
      case QAccessible::Value:
        return List()->currentText();
      default:
        return QAccessibleWidget::text(Kind);
    }
  }

  // Qt relates only the captions beside a control; a list's caption may sit elsewhere.
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation Match) const override {
    auto Found = QAccessibleWidget::relations(Match);
    if (!(Match & QAccessible::Label)) return Found;
    for (QLabel* L : CaptionLabels(List())) {
      QAccessibleInterface* Caption = QAccessible::queryAccessibleInterface(L);
      // A caption already in Qt's relations is not added a second time.
      const bool Known = std::any_of(Found.cbegin(), Found.cend(), [Caption](const auto& R) {
        return R.first == Caption && R.second == QAccessible::Label;
      });
      if (Caption && !Known) Found.append({Caption, QAccessible::Label});
    }
    return Found;
  }

  // The drop-down, as Qt's own list offers it.
  int childCount() const override { return 1; }
  // Index 0 is the popup container, the view's parent widget, not the view itself; any other index
  // has no child.
  QAccessibleInterface* child(int Index) const override {
    return Index == 0 ? QAccessible::queryAccessibleInterface(Popup()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    // Only the popup container matches; any other interface, or null, gives −1.
    return Child && Child->object() == Popup() ? 0 : -1;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  // Either action toggles the popup: a visible view is hidden, otherwise it is shown.
  void doAction(const QString& Action) override {
    if (Action != showMenuAction() && Action != pressAction()) return;
    if (List()->view()->isVisible())
      List()->hidePopup();
    else
      List()->showPopup();
  }
  // No key bindings are reported for either action.
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
  QWidget* Popup() const { return List()->view()->parentWidget(); }
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
  // Only objects whose class name is NamedComboBox get this interface, and qobject_cast checks the
  // object too. Returning nullptr leaves the object to other factories or to Qt's own interface.
  if (ClassName == QLatin1String("NamedComboBox"))
    if (auto* List = qobject_cast<NamedComboBox*>(Object)) return new NamedComboAccessible(List);
  return nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* Parent) : QComboBox(Parent) {
  // A function-local static initialises once, so the factory is installed when the first
  // NamedComboBox is built and never again.
  static const bool Installed = (QAccessible::installFactory(Factory), true);
  (void)Installed;
}

void SetListCaption(QComboBox* List, const QString& Caption) {
  // With no list, no parent to hold the label, or an empty caption, nothing is made.
  if (!List || !List->parentWidget() || Caption.isEmpty()) return;
  // The label is a child of the list's parent and is freed with it. Although hidden, it still
  // counts as a caption through its buddy.
  auto* Label = new QLabel(Caption, List->parentWidget());
  Label->setProperty(ListCaptionProperty, true);
  Label->setBuddy(List);
  Label->hide();
}

QString ListCaption(const QComboBox* List) {
  if (!List) return {};
  for (QLabel* L : CaptionLabels(List)) {
    // A label's accessible name wins over its text; labels with neither are passed over.
    const QString Text = L->accessibleName().isEmpty() ? L->text() : L->accessibleName();
    if (!Text.isEmpty()) return Text;
  }
  return {};
}

void DropListCaption(QComboBox* List) {
  // Only labels marked by SetListCaption are deleted; other labels whose buddy is List stay.
  for (QLabel* L : List->window()->findChildren<QLabel*>())
    if (L->buddy() == List && L->property(ListCaptionProperty).toBool()) delete L;
}

void MarkValueLabel(QLabel* Label, const QString& Description) {
  if (!Label) return;
  Label->setAccessibleName(QString());  // the text is the name
  Label->setAccessibleDescription(Description);
  // IsValueLabel reads this property back.
  Label->setProperty(ValueLabelProperty, true);
}

bool IsValueLabel(const QWidget* Widget) { return Widget && Widget->property(ValueLabelProperty).toBool(); }

namespace {

class CellAnnouncer final : public QObject {
 public:
  // The announcer is parented to the view, so it is deleted with it. Each call adds one more
  // filter to the view.
  explicit CellAnnouncer(QAbstractItemView* View) : QObject(View), view_(View) { View->installEventFilter(this); }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // After Qt's own word about the grid, and after the handler that gave the focus back.
    if (Watched == view_ && Event->type() == QEvent::FocusIn)
      QMetaObject::invokeMethod(this, &CellAnnouncer::Announce, Qt::QueuedConnection);
    // Returning false leaves the event to the view; the announcement only waits in the queue.
    return false;
  }

 private:
  void Announce() {
    // Nothing is sent if focus has gone again before the queued call runs, if there is no current
    // cell, or if no screen reader is active.
    if (!view_->hasFocus() || !view_->currentIndex().isValid() || !QAccessible::isActive()) return;
    QAccessibleInterface* Grid = QAccessible::queryAccessibleInterface(view_);
    QAccessibleTableInterface* Table = Grid ? Grid->tableInterface() : nullptr;
    const QModelIndex At = view_->currentIndex();
    QAccessibleInterface* Cell = Table ? Table->cellAt(At.row(), At.column()) : nullptr;
    if (!Cell) return;
    QAccessibleEvent Focus(Cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&Focus);
  }

  QAbstractItemView* view_;
};

}  // namespace

void AnnounceCellOnFocus(QAbstractItemView* View) {
  if (View) new CellAnnouncer(View);
}

namespace {

class ChangeAnnouncer final : public QObject {
 public:
  explicit ChangeAnnouncer(QAbstractItemView* View) : QObject(View), view_(View) {
    QAbstractItemModel* Model = View->model();
    // A view without a model gets no connections and announces nothing, even if a model is set
    // later.
    if (!Model) return;
    connect(Model, &QAbstractItemModel::dataChanged, this, &ChangeAnnouncer::Changed);
    // A grid of another shape: its cells are taken afresh.
    const auto Reshaped = [this] { Remember(); };
    connect(Model, &QAbstractItemModel::modelReset, this, Reshaped);
    connect(Model, &QAbstractItemModel::layoutChanged, this, Reshaped);
    connect(Model, &QAbstractItemModel::rowsInserted, this, Reshaped);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, Reshaped);
    connect(Model, &QAbstractItemModel::columnsInserted, this, Reshaped);
    connect(Model, &QAbstractItemModel::columnsRemoved, this, Reshaped);
    // The first record of every cell is taken now.
    Remember();
  }

 private:
  struct Said {
    QString Name, Description;
    QVariant Check;
  };

  static Said SaidOf(const QModelIndex& Cell) {
    // What the bridge gives for a cell: its accessible text, else what it shows.
    const QVariant Text = Cell.data(Qt::AccessibleTextRole);
    return {Text.isValid() ? Text.toString() : Cell.data(Qt::DisplayRole).toString(),
            Cell.data(Qt::AccessibleDescriptionRole).toString(), Cell.data(Qt::CheckStateRole)};
  }

  // The row goes in the high 32 bits and the column in the low 32; for example, row 2, column 5
  // gives 0x0000000200000005.
  static quint64 Key(int Row, int Col) { return (quint64(quint32(Row)) << 32) | quint32(Col); }

  // What every cell says now, taken while a screen reader listens.
  void Remember() {
    // The record is cleared first, so with no reader active it stays empty and every cell is
    // unknown when one arrives.
    said_.clear();
    const QAbstractItemModel* Model = view_->model();
    if (!QAccessible::isActive() || !Model) return;
    for (int R = 0; R < Model->rowCount(); ++R)
      for (int C = 0; C < Model->columnCount(); ++C) said_.insert(Key(R, C), SaidOf(Model->index(R, C)));
  }

  void Changed(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
    // With no reader active the record is emptied, so every cell counts as unknown when one comes.
    if (!QAccessible::isActive()) {
      said_.clear();
      return;
    }
    QAccessibleInterface* Grid = QAccessible::queryAccessibleInterface(view_);
    QAccessibleTableInterface* Table = Grid ? Grid->tableInterface() : nullptr;
    const QAbstractItemModel* Model = view_->model();
    if (!Table || !Model || !TopLeft.isValid() || !BottomRight.isValid()) return;
    for (int R = TopLeft.row(); R <= BottomRight.row(); ++R)
      for (int C = TopLeft.column(); C <= BottomRight.column(); ++C) {
        const Said Now = SaidOf(Model->index(R, C));
        // A cell not heard of since the reader came (or the grid changed shape) may have
        // anything cached: all of it is told.
        const auto Was = said_.constFind(Key(R, C));
        const bool Known = Was != said_.cend();
        const bool Named = !Known || Now.Name != Was->Name;
        const bool Described = !Known || Now.Description != Was->Description;
        // An unknown cell always has its name and description told, but its check state only if it
        // has one.
        const bool Checked = Known ? Now.Check != Was->Check : Now.Check.isValid();
        // The new state is recorded before the events, so a cell without an accessible interface
        // still updates the record.
        said_.insert(Key(R, C), Now);
        if (!Named && !Described && !Checked) continue;
        QAccessibleInterface* Cell = Table->cellAt(R, C);
        if (!Cell) continue;
        if (Named) {
          QAccessibleEvent E(Cell, QAccessible::NameChanged);
          QAccessible::updateAccessibility(&E);
        }
        if (Described) {
          QAccessibleEvent E(Cell, QAccessible::DescriptionChanged);
          QAccessible::updateAccessibility(&E);
        }
        if (Checked) {
          // Only the checked flag is set in the mask of changed states.
          QAccessible::State Changed;
          Changed.checked = true;
          QAccessibleStateChangeEvent E(Cell, Changed);
          QAccessible::updateAccessibility(&E);
        }
      }
  }

  QAbstractItemView* view_;
  QHash<quint64, Said> said_;
};

}  // namespace

void AnnounceCellChanges(QAbstractItemView* View) {
  // Each call adds one more announcer, and each one announces every change.
  if (View) new ChangeAnnouncer(View);
}
