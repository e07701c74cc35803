#pragma once
// Writes a one-sheet spreadsheet file (.xlsx) for the desktop's spreadsheet program to open.

#include <QString>
#include <variant>
#include <vector>

// One cell; Row and Column count from 1, as a spreadsheet names them (C3 is row 3, column 3).
struct XlsxCell {
  int Row = 1;
  int Column = 1;
  std::variant<double, QString> Value;
};

// Writes a new workbook holding one worksheet named SheetName with the given cells, whole
// or not at all: an existing file at Path stays as it was when writing fails. False with a
// reason in Error on failure (the system's, where a file operation was refused). The
// workbook is made in a work folder of its own in the temporary folder, which goes again.
bool WriteXlsxSheet(const QString& Path, const QString& SheetName,
                    const std::vector<XlsxCell>& Cells, QString& Error);

// Removes the work folders that killed exports left in the temporary folder: only those
// the program can prove it made (this user's, holding the mark the program writes in each
// and that names that very folder) and that no export is using. A folder of the same name
// without that mark is left alone. Run at start and before every export.
void RemoveStaleXlsxWork();
