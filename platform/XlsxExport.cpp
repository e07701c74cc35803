#include "platform/XlsxExport.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace {

// Closes (and thereby writes) the workbook; a workbook left open is freed without writing.
struct WorkbookCloser {
  lxw_workbook* Book = nullptr;
  ~WorkbookCloser() {
    if (Book) workbook_close(Book);
  }
  lxw_error Close() {
    const lxw_error Rc = workbook_close(Book);
    Book = nullptr;
    return Rc;
  }
};

}  // namespace

bool WriteXlsxSheet(const QString& Path, const QString& SheetName,
                    const std::vector<XlsxCell>& Cells, QString& Error) {
  // libxlsxwriter writes by name; it writes a sibling first, renamed over Path once complete.
  QString Part;
  {
    QTemporaryFile Reserve(QFileInfo(Path).absolutePath() + "/.xlsx-XXXXXX");
    Reserve.setAutoRemove(false);
    if (!Reserve.open()) {
      Error = Reserve.errorString();
      return false;
    }
    Part = Reserve.fileName();
  }
  const QByteArray PartName = QFile::encodeName(Part);

  bool Ok = false;
  {
    // The sibling exists (empty); libxlsxwriter replaces it.
    WorkbookCloser W;
    W.Book = workbook_new(PartName.constData());
    lxw_worksheet* Sheet = nullptr;
    const QByteArray Name = SheetName.toUtf8();
    if (!W.Book) {
      Error = QStringLiteral("The workbook could not be created.");
    } else if (!(Sheet = workbook_add_worksheet(W.Book, Name.constData()))) {
      Error = QStringLiteral("The worksheet \"%1\" could not be added.").arg(SheetName);
    } else {
      lxw_error Rc = LXW_NO_ERROR;
      for (const XlsxCell& C : Cells) {
        if (C.Row < 1 || C.Column < 1) {
          Rc = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
          break;
        }
        const auto R = static_cast<lxw_row_t>(C.Row - 1);
        const auto Col = static_cast<lxw_col_t>(C.Column - 1);
        if (const double* N = std::get_if<double>(&C.Value)) {
          Rc = worksheet_write_number(Sheet, R, Col, *N, nullptr);
        } else {
          const QByteArray Text = std::get<QString>(C.Value).toUtf8();
          Rc = worksheet_write_string(Sheet, R, Col, Text.constData(), nullptr);
        }
        if (Rc != LXW_NO_ERROR) break;
      }
      if (Rc == LXW_NO_ERROR) Rc = W.Close();
      if (Rc == LXW_NO_ERROR) Ok = true;
      else Error = QString::fromUtf8(lxw_strerror(Rc));
    }
  }

  if (Ok && std::rename(PartName.constData(), QFile::encodeName(Path).constData()) != 0) {
    Error = QStringLiteral("The file could not be renamed to %1.").arg(Path);
    Ok = false;
  }
  if (!Ok) QFile::remove(Part);
  return Ok;
}
