#include "platform/XlsxExport.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileReplace.h"
#include "platform/TextFile.h"

namespace {

// The program's own folder for its work, Lu2957HID in the user's runtime folder
// ($XDG_RUNTIME_DIR), else in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache):
// made 0700 and this user's, so no folder of anyone's but the program's is ever among its
// work folders. Each export makes one in it, xlsx- and a mark (FileReplace's marked
// entries), locked while the export uses it. The runtime folder counts only where it is
// there and this user's (a shell that became root with su keeps the user's); the program
// never makes one.
QByteArray WorkHome() {
  QByteArray Base = qgetenv("XDG_RUNTIME_DIR");
  struct stat Runtime {};
  if (!Base.startsWith('/') || ::stat(Base.constData(), &Runtime) != 0 || !S_ISDIR(Runtime.st_mode) ||
      Runtime.st_uid != ::geteuid()) {
    Base = qgetenv("XDG_CACHE_HOME");
    if (!Base.startsWith('/')) Base = QFile::encodeName(QDir::homePath()) + "/.cache";
  }
  return Base + "/Lu2957HID";
}

const EntryMark WorkMark{"xlsx-", "xlsx", "Lu2957HID export work folder"};

// The program's own folder, made (with the folders above it, 0700) when Make; not open,
// with errno set, when it is missing or is not this user's own folder (a link is not followed).
FileDescriptor OpenWorkHome(const QByteArray& Home, bool Make) {
  if (Make)
    for (qsizetype Slash = Home.indexOf('/', 1); Slash != -1; Slash = Home.indexOf('/', Slash + 1))
      ::mkdir(Home.left(Slash).constData(), 0700);
  if (Make && ::mkdir(Home.constData(), 0700) != 0 && errno != EEXIST) return {};
  FileDescriptor Fd(::open(Home.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat St {};
  if (Fd.Open() && (::fstat(Fd.Get(), &St) != 0 || St.st_uid != ::geteuid())) {
    errno = EPERM;
    return {};
  }
  return Fd;
}

// A work folder, locked for as long as an export uses it; it goes with what it holds.
class WorkFolder {
 public:
  WorkFolder() = default;
  ~WorkFolder() {
    if (fd_.Open()) RemoveHeldFolder(home_.Get(), entry_, fd_.Get());
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // False with errno set.
  bool Make(const QByteArray& Home) {
    home_ = OpenWorkHome(Home, true);
    if (home_.Open()) fd_ = MakeMarkedEntry(home_.Get(), WorkMark, true, 0700, entry_);
    return fd_.Open();
  }
  // A file in it, named through the descriptor held: the library writes by name.
  QByteArray Inside(const char* Name) const {
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd_.Get()) + '/' + Name;
  }

 private:
  FileDescriptor home_;
  FileDescriptor fd_;
  QByteArray entry_;
};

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
  const FileDescriptor Home = OpenWorkHome(WorkHome(), false);
  if (Home.Open()) RemoveMarkedLeftovers(Home.Get(), WorkMark, true);
}

bool WriteXlsxSheet(const QString& Path, const QString& SheetName,
                    const std::vector<XlsxCell>& Cells, QString& Error) {
  RemoveStaleXlsxWork();
  // libxlsxwriter writes by name: into a private folder that goes whatever happens; the
  // finished workbook then reaches Path through the program's one writer.
  const QByteArray Home = WorkHome();
  const auto Refused = [&](int Errno) {
    return QStringLiteral("Cannot make the sheet for %1 in the work folder %2: %3")
        .arg(QDir::toNativeSeparators(Path), QFile::decodeName(Home), QString::fromLocal8Bit(std::strerror(Errno)));
  };
  WorkFolder Work;
  if (!Work.Make(Home)) {
    Error = Refused(errno);
    return false;
  }
  const QByteArray PartName = Work.Inside("sheet.xlsx");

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
      // reason (a full disk) is what the engineer can act on.
      Error = FromTheSystem(Rc) && Refusal != 0 ? Refused(Refusal) : QString::fromUtf8(lxw_strerror(Rc));
      return false;
    }
  }

  QByteArray Bytes;
  if (!ReadFileWhole(QFile::decodeName(PartName), Bytes, Error)) return false;
  if (WriteFileWhole(Path, Bytes, Error)) return true;
  Error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(Path), Error);
  return false;
}
