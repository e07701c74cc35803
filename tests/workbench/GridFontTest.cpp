// Whole values in the grids, measured with the program's own fonts: every register name
// of every shipped chip description in its 50-pixel column, and the widest figure of the
// ENOB grid and of the sweep's result grid in theirs.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QTableView>
#include <QTableWidget>

#include "links/ChipTables.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "measurement/TTMP.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/GridFont.h"
#include "workbench/TLu_Reg2.h"

namespace {

// The widest figure a sample or a step's mean can show.
const QString WidestFigure = QStringLiteral("-8388608.00");

class GridFontTest : public ProgramTest {
 protected:
  // Every chip description that INCLUDE/ ships, one line each in the chip list.
  void PrepareFolder() override {
    CopyShippedIncludes(dir);
    for (const QString& Name : ShippedIncludes().entryList({QStringLiteral("*.INC")}, QDir::Files))
      if (Name.compare(QStringLiteral("LuSel.INC"), Qt::CaseInsensitive) != 0) Descriptions << Name;
    QFile List(dir.filePath(QStringLiteral("INCLUDE/LuSel.INC")));
    ASSERT_TRUE(List.open(QIODevice::WriteOnly));
    for (const QString& Name : Descriptions) List.write((Name + QStringLiteral("  CHIP  (X)\r\n")).toLatin1());
  }

  // Names of View (every cell of the bit grid, the name rows of the others) that the
  // column does not hold whole.
  static QStringList Cut(const QTableView* View, bool NameRowsOnly) {
    QStringList Faults;
    const QFontMetrics Metrics(View->font());
    const QAbstractItemModel* M = View->model();
    for (int R = 0; R < M->rowCount(); ++R)
      for (int C = 0; C < M->columnCount(); ++C) {
        if (NameRowsOnly && R % 2 == 1) continue;
        const QString Name = M->index(R, C).data().toString();
        if (Metrics.horizontalAdvance(Name) > CellTextWidth(View, C))
          Faults << QStringLiteral("%1 in %2 (%3 > %4 pixels)")
                        .arg(Name, View->objectName())
                        .arg(Metrics.horizontalAdvance(Name))
                        .arg(CellTextWidth(View, C));
      }
    return Faults;
  }

  QStringList Descriptions;
};

TEST_F(GridFontTest, EveryShippedRegisterNameAndTheWidestFigureShowWhole) {
  ASSERT_FALSE(Descriptions.isEmpty());
  QStringList Faults;
  int Names = 0;
  for (int Chip = 0; Chip < Descriptions.size(); ++Chip) {
    Board.ChipIndex = static_cast<uint16_t>(Chip);
    Option->GetSELUP(0);
    for (int Page = 0; Page < 4; ++Page) {
      if (RegBitCount[static_cast<size_t>(Page)] == 0) continue;
      Lu_Reg2->PageClick(Page);
      Faults << Cut(Lu_Reg2->SREG, false);
      Names += Lu_Reg2->SREGModel->rowCount();
    }
    Faults << Cut(Lu_Reg2->SByteReg, true) << Cut(Lu_Reg2->SWordReg, true);
    Names += Lu_Reg2->SByteRegModel->rowCount() + Lu_Reg2->SWordRegModel->rowCount();
  }
  EXPECT_GT(Names, 0);
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();

  // The ENOB grid at the window's designed size, and the sweep's result grid.
  AnxADC->resize(1127, 498);
  QTableView* Samples = EnobControls(AnxADC).MemoryF;
  QTableView* Results = SweepControls(TMP).TMPData;
  EXPECT_LE(QFontMetrics(Samples->font()).horizontalAdvance(WidestFigure), CellTextWidth(Samples, 1));
  EXPECT_LE(QFontMetrics(Results->font()).horizontalAdvance(WidestFigure), CellTextWidth(Results, 1));
}

}  // namespace
