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
// workbook is made in a work folder of its own, which goes again, inside the program's own
// folder: Lu2957HID in $XDG_RUNTIME_DIR where that is this user's folder, else in
// $XDG_CACHE_HOME or ~/.cache.
bool WriteXlsxSheet(const QString& Path, const QString& SheetName,
                    const std::vector<XlsxCell>& Cells, QString& Error);

// Removes the work folders that killed exports left in the program's own folder: this
// user's, named with the mark the program computes from each folder's own inode, and used
// by no export. Nothing outside that folder is looked at. Run at start and before every
// export.
void RemoveStaleXlsxWork();
