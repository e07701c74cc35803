#include "workbench/GridFont.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTableView>

namespace {

QFont Font(const char* Family, int Pixels) {
  QFont F(QString::fromLatin1(Family));
  F.setPixelSize(Pixels);
  return F;
}

// The margins an item view's style leaves either side of a cell's text, plus the grid line.
int CellChrome(const QTableView* View) {
  const int Margin = View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
  return 2 * Margin + (View->showGrid() ? 1 : 0);
}

}  // namespace

QFont RegisterGridFont() { return Font("DejaVu Sans Condensed", 11); }

QFont FigureGridFont() { return Font("Noto Sans CJK TC", 10); }

int CellTextWidth(const QTableView* View, int Column) { return View->columnWidth(Column) - CellChrome(View); }

int ColumnWidthFor(const QTableView* View, const QString& Text) {
  return QFontMetrics(View->font()).horizontalAdvance(Text) + CellChrome(View);
}
