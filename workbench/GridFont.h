#pragma once
// The grids' fonts, chosen so that what a cell holds fits the column widths the windows
// were designed with for an 8-point dialog font: a register name of the chip descriptions
// in a 50-pixel column, a sample figure such as -8388608.00 in the ENOB grid's 64-pixel
// one.

#include <QFont>

class QTableView;

// Register grids (14-pixel rows): DejaVu Sans Condensed, 11 pixels.
QFont RegisterGridFont();
// The sample and result grids (17- and 20-pixel rows): Noto Sans CJK TC, 10 pixels.
QFont FigureGridFont();
// The width that column Column of View leaves its text: the cell less its grid line and
// the style's text margins.
int CellTextWidth(const QTableView* View, int Column);
// The column width at which Text fits a cell of View, in View's font.
int ColumnWidthFor(const QTableView* View, const QString& Text);
