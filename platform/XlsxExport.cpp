#include "platform/XlsxExport.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/TextFile.h"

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
  // libxlsxwriter writes by name: into a private folder that goes whatever happens; the
  // finished workbook then reaches Path through the program's one writer.
  QTemporaryDir Work;
  if (!Work.isValid()) {
    Error = Work.errorString();
    return false;
  }
  const QString Part = Work.filePath(QStringLiteral("sheet.xlsx"));
  const QByteArray PartName = QFile::encodeName(Part);

  {
    WorkbookCloser W;
    W.Book = workbook_new(PartName.constData());
    lxw_worksheet* Sheet = nullptr;
    const QByteArray Name = SheetName.toUtf8();
    if (!W.Book) {
      Error = QStringLiteral("The workbook could not be created.");
      return false;
    }
    if (!(Sheet = workbook_add_worksheet(W.Book, Name.constData()))) {
      Error = QStringLiteral("The worksheet \"%1\" could not be added.").arg(SheetName);
      return false;
    }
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
    if (Rc != LXW_NO_ERROR) {
      Error = QString::fromUtf8(lxw_strerror(Rc));
      return false;
    }
  }

  QByteArray Bytes;
  return ReadFileWhole(Part, Bytes, Error) && WriteFileWhole(Path, Bytes, Error);
}
