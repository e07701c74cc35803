#include "platform/XlsxExport.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextFile.h"

namespace {

// The private folders the workbook is made in: <temporary folder>/Lu2957HID-xlsx-XXXXXX.
constexpr char WorkPrefix[] = "Lu2957HID-xlsx-";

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

// A work folder, locked for as long as an export uses it: the lock tells a live export's
// folder from one a killed program left behind.
struct FolderLock {
  explicit FolderLock(const QString& Folder)
      : Fd(::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
  ~FolderLock() {
    if (Fd >= 0) ::close(Fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Take(int How) const { return Fd >= 0 && ::flock(Fd, How) == 0; }
  bool OwnedByUs() const {
    struct stat St {};
    return Fd >= 0 && ::fstat(Fd, &St) == 0 && St.st_uid == ::geteuid();
  }
  const int Fd;
};

// The library's failures that come from a refused file operation, with errno set.
bool FromTheSystem(lxw_error Rc) {
  switch (Rc) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void RemoveStaleXlsxWork() {
  const QDir Temp(QDir::tempPath());
  const QStringList Names = Temp.entryList({QString::fromLatin1(WorkPrefix) + QStringLiteral("??????")},
                                           QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
  for (const QString& Name : Names) {
    const FolderLock Lock(Temp.filePath(Name));
    if (Lock.OwnedByUs() && Lock.Take(LOCK_EX | LOCK_NB)) QDir(Temp.filePath(Name)).removeRecursively();
  }
}

bool WriteXlsxSheet(const QString& Path, const QString& SheetName,
                    const std::vector<XlsxCell>& Cells, QString& Error) {
  RemoveStaleXlsxWork();
  // libxlsxwriter writes by name: into a private folder that goes whatever happens; the
  // finished workbook then reaches Path through the program's one writer.
  QTemporaryDir Work(QDir::tempPath() + QLatin1Char('/') + QString::fromLatin1(WorkPrefix) + QStringLiteral("XXXXXX"));
  if (!Work.isValid()) {
    Error = QStringLiteral("Cannot make the sheet for %1 in the temporary folder %2: %3")
                .arg(QDir::toNativeSeparators(Path), QDir::toNativeSeparators(QDir::tempPath()), Work.errorString());
    return false;
  }
  const FolderLock Lock(Work.path());
  Lock.Take(LOCK_EX);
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
    errno = 0;
    if (Rc == LXW_NO_ERROR) Rc = W.Close();
    const int Refusal = errno;
    if (Rc != LXW_NO_ERROR) {
      // The library names only its own step ("Zip generic error ZIP_ERRNO"); the system's
      // reason (a full temporary folder) is what the engineer can act on.
      Error = FromTheSystem(Rc) && Refusal != 0
                  ? QStringLiteral("Cannot make the sheet for %1 in the temporary folder %2: %3")
                        .arg(QDir::toNativeSeparators(Path), QDir::toNativeSeparators(QDir::tempPath()),
                             QString::fromLocal8Bit(std::strerror(Refusal)))
                  : QString::fromUtf8(lxw_strerror(Rc));
      return false;
    }
  }

  QByteArray Bytes;
  if (!ReadFileWhole(Part, Bytes, Error)) return false;
  if (WriteFileWhole(Path, Bytes, Error)) return true;
  Error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(Path), Error);
  return false;
}
