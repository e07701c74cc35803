// A form's table of controls: made in the order of the table (their tab order), each where
// its row puts it, and read by the caption tied to it even when that caption comes first.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "platform/Accessible.h"
#include "platform/FormControls.h"

namespace {

QString SpokenName(QWidget* W) { return QAccessible::queryAccessibleInterface(W)->text(QAccessible::Name); }

// The captions a screen reader reads with a control ("labelled by").
QStringList SpokenCaptions(QWidget* W) {
  QStringList Names;
  for (const auto& [Caption, Kind] : QAccessible::queryAccessibleInterface(W)->relations(QAccessible::Label))
    Names << Caption->text(QAccessible::Name);
  return Names;
}

// A form's own control: made by its (name, caption, parent) constructor.
class TOwnPanel : public QLabel {
 public:
  TOwnPanel(const QString& Name, const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
    setObjectName(Name);
    setProperty("own", true);
  }
};

TEST(FormControls, TableMakesControlsInOrderAndTiesCaptionsMadeBeforeTheirControl) {
  QWidget form;
  QComboBox *Speed = nullptr, *Mode = nullptr;
  QLineEdit* Delay = nullptr;
  QPushButton* Run = nullptr;
  QCheckBox* Keep = nullptr;
  QLabel *Figure = nullptr, *Status = nullptr;
  TOwnPanel* Own = nullptr;
  const auto StatusLabel = [](QWidget* Parent, const QString& Name, const QString& Text, const Place& Where) {
    QLabel* L = NewValueLabel(Parent, Name, Text, Where);
    MarkValueLabel(L, "Status panel 1");
    return L;
  };
  MakeControls(&form, {
      {"Speed", Speed, {0, 0, 40, 21}},
      {Speed, "Speed", "", {40, 0, 60, 21}, ListOf({"slow", "fast"}, 1)},
      {Run, "Run", "RUN", {100, 0, 50, 23}},
      {Delay, "Delay", "20", {150, 0, 40, 21}},
      {"Delay time", Delay, {190, 0, 0, 0}},
      {Unit{"ms"}, Delay, {260, 0, 0, 0}},
      {Keep, "Keep", "Keep all"},
      {"Result", Figure, {100, 30, 40, 21}},
      {Figure, "Figure", "1.25", {0, 30, 80, 21}, NewValueLabel},
      {Mode, "Mode", "Mode", {0, 90, 60, 21}, ListOf({"A", "B"})},
      {Own, "Own", "ENOP", {0, 60, 45, 15}},
      {"Sweep", Status, {0, 120, 0, 0}},
      {Status, "Status", "Step 3", {60, 120, 80, 21}, StatusLabel},
  });
  ASSERT_TRUE(Speed && Mode && Delay && Run && Keep && Figure && Own && Status);

  // The tab order is the table's.
  QStringList Order;
  for (QWidget* W = form.nextInFocusChain(); W != &form; W = W->nextInFocusChain())
    if (W->focusPolicy() & Qt::TabFocus) Order << W->objectName();
  EXPECT_EQ(Order, QStringList({"Speed", "Run", "Delay", "Keep", "Mode"}));

  // A list is a named list with its items: it reads as its current item with the caption
  // tied to it, or, with none tied, the one its row gives; without a current item it reads
  // as that caption. The edit reads as its caption.
  EXPECT_NE(qobject_cast<NamedComboBox*>(Speed), nullptr);
  EXPECT_EQ(Speed->count(), 2);
  EXPECT_EQ(Speed->currentText(), "fast");
  EXPECT_EQ(SpokenName(Speed), "fast");
  EXPECT_EQ(SpokenCaptions(Speed), QStringList({"Speed"}));
  EXPECT_EQ(SpokenName(Mode), "Mode");
  EXPECT_EQ(SpokenCaptions(Mode), QStringList({"Mode"}));
  Mode->setCurrentIndex(1);
  EXPECT_EQ(SpokenName(Mode), "B");
  EXPECT_EQ(SpokenName(Delay), "Delay time");
  // Its unit comes with it, among its captions and as its description.
  EXPECT_EQ(SpokenCaptions(Delay), QStringList({"Delay time", "ms"}));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Delay)->text(QAccessible::Description), "ms");
  auto* SpeedCaption = form.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);  // the first made
  ASSERT_NE(SpeedCaption, nullptr);
  EXPECT_EQ(SpeedCaption->buddy(), Speed);
  EXPECT_EQ(Delay->text(), "20");
  EXPECT_EQ(Run->text(), "RUN");
  EXPECT_EQ(Run->geometry(), QRect(100, 0, 50, 23));

  // A value label reads as its value, with its caption and no component name; the form's
  // own control came from its own constructor.
  EXPECT_TRUE(IsValueLabel(Figure));
  EXPECT_EQ(SpokenName(Figure), "1.25");
  EXPECT_EQ(SpokenCaptions(Figure), QStringList({"Result"}));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(Figure)->text(QAccessible::Description).isEmpty());
  // One that says what it is keeps saying it with its caption tied.
  EXPECT_EQ(SpokenName(Status), "Step 3");
  EXPECT_EQ(SpokenCaptions(Status), QStringList({"Sweep"}));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Status)->text(QAccessible::Description), "Status panel 1");
  EXPECT_TRUE(Own->property("own").toBool());
  EXPECT_EQ(Own->geometry(), QRect(0, 60, 45, 15));
}

TEST(FormControls, PlacesPutAControlOnItsRectangleOrInItsLayoutSlot) {
  QWidget form;
  auto GridOwner = std::make_unique<QGridLayout>();
  auto RowOwner = std::make_unique<QHBoxLayout>();
  QGridLayout* Grid = GridOwner.get();
  QHBoxLayout* Row = RowOwner.get();
  QLabel *Fitted = nullptr, *Cell = nullptr, *Wide = nullptr;
  QPushButton *First = nullptr, *Second = nullptr;
  MakeControls(&form, {
      {Fitted, "Fitted", "A longer caption", {12, 7, 0, 0}},
      {Cell, "Cell", "in a cell", {Grid, 1, 2}},
      {Wide, "Wide", "across", {Grid, 2, 0, 3}},
      {First, "First", "1", {Row, 1}},
      {Second, "Second", "2", Row},
  });
  // A zero width fits the caption at the rectangle's corner.
  EXPECT_EQ(Fitted->pos(), QPoint(12, 7));
  EXPECT_EQ(Fitted->size(), Fitted->sizeHint());

  int R = -1, C = -1, RowSpan = 0, ColumnSpan = 0;
  Grid->getItemPosition(Grid->indexOf(Cell), &R, &C, &RowSpan, &ColumnSpan);
  EXPECT_EQ(QList<int>({R, C, RowSpan, ColumnSpan}), QList<int>({1, 2, 1, 1}));
  Grid->getItemPosition(Grid->indexOf(Wide), &R, &C, &RowSpan, &ColumnSpan);
  EXPECT_EQ(QList<int>({R, C, RowSpan, ColumnSpan}), QList<int>({2, 0, 1, 3}));

  // A box takes the controls in the table's order, each with its stretch.
  ASSERT_EQ(Row->count(), 2);
  EXPECT_EQ(Row->itemAt(0)->widget(), First);
  EXPECT_EQ(Row->itemAt(1)->widget(), Second);
  EXPECT_EQ(Row->stretch(0), 1);
  EXPECT_EQ(Row->stretch(1), 0);
}

}  // namespace
