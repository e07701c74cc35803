#include "platform/XlsxExport.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextFile.h"

namespace {

// The private folders the workbook is made in: <temporary folder>/Lu2957HID-xlsx-XXXXXX,
// each holding the program's mark: a file whose text names the folder's own number (its
// inode), written after the folder is locked. The name alone proves nothing (a user's
// folder may have it); a folder whose mark names another number is a copy, not the
// program's.
constexpr char WorkPrefix[] = "Lu2957HID-xlsx-";
constexpr int WorkRandomChars = 6;  // as mkdtemp makes them
constexpr char MarkName[] = ".Lu2957HID-export-work";

QByteArray MarkText(const struct stat& Folder) {
  return QByteArrayLiteral("Lu2957HID export work folder ") +
         QByteArray::number(static_cast<qulonglong>(Folder.st_ino)) + '\n';
}

// Everything inside the open folder Fd, found and removed through it (never through a
// symbolic link), the mark last: a folder that could not be emptied stays marked for the
// next clean-up. False when something stays.
bool RemoveContents(int Fd, const char* Last = MarkName) {
  const int Listed = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  DIR* D = Listed >= 0 ? ::fdopendir(Listed) : nullptr;
  if (!D) {
    if (Listed >= 0) ::close(Listed);
    return false;
  }
  ::rewinddir(D);
  bool All = true;
  while (const dirent* E = ::readdir(D)) {
    const char* Name = E->d_name;
    if (std::strcmp(Name, ".") == 0 || std::strcmp(Name, "..") == 0 || (Last && std::strcmp(Name, Last) == 0))
      continue;
    struct stat St {};
    if (::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(St.st_mode)) {
      const int Sub = ::openat(Fd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (Sub < 0) {
        All = false;
        continue;
      }
      All = RemoveContents(Sub, nullptr) && All;
      ::close(Sub);
      All = ::unlinkat(Fd, Name, AT_REMOVEDIR) == 0 && All;
    } else {
      All = ::unlinkat(Fd, Name, 0) == 0 && All;
    }
  }
  ::closedir(D);
  if (All && Last && ::unlinkat(Fd, Last, 0) != 0 && errno != ENOENT) All = false;
  return All;
}

// A work folder, locked for as long as an export uses it: the lock tells a live export's
// folder from one a killed program left behind, and the mark tells the program's folders
// from anyone else's.
class WorkFolder {
 public:
  WorkFolder() = default;
  ~WorkFolder() {
    if (fd_ < 0) return;
    // Emptied and removed while still locked, so no one else meets it half gone.
    struct stat Opened {};
    if (RemoveContents(fd_) && ::fstat(fd_, &Opened) == 0 && NameLeadsTo(QFile::encodeName(path_), Opened))
      ::rmdir(QFile::encodeName(path_).constData());
    ::close(fd_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // A new folder in Parent, locked and marked; False with errno set.
  bool Make(const QString& Parent) {
    for (int Try = 0; Try < 100; ++Try) {
      QByteArray Name = QFile::encodeName(Parent) + '/' + WorkPrefix + QByteArray(WorkRandomChars, 'X');
      if (!::mkdtemp(Name.data())) return false;
      const int Fd = ::open(Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (Fd < 0) {
        if (errno == ENOENT) continue;  // taken away before it could be opened: another
        return false;
      }
      // Locked before it is marked, so no one takes a live folder for a leftover.
      struct stat Opened {};
      if (::flock(Fd, LOCK_EX) != 0 || ::fstat(Fd, &Opened) != 0) {
        const int Error = errno;
        ::rmdir(Name.constData());
        ::close(Fd);
        errno = Error;
        return false;
      }
      // The name must still lead to the folder held; else it is not ours to touch, and
      // another is made.
      if (!NameLeadsTo(Name, Opened)) {
        ::close(Fd);
        continue;
      }
      if (!WriteMark(Fd, Opened)) {
        const int Error = errno;
        ::rmdir(Name.constData());
        ::close(Fd);
        errno = Error;
        return false;
      }
      fd_ = Fd;
      path_ = QFile::decodeName(Name);
      return true;
    }
    errno = EEXIST;
    return false;
  }
  const QString& Path() const { return path_; }

 private:
  // False with errno set.
  static bool WriteMark(int Folder, const struct stat& Opened) {
    const int Fd = ::openat(Folder, MarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) return false;
    const QByteArray Text = MarkText(Opened);
    bool Written = true;
    for (qsizetype Done = 0; Written && Done < Text.size();) {
      const ssize_t N = ::write(Fd, Text.constData() + Done, static_cast<size_t>(Text.size() - Done));
      if (N < 0 && errno == EINTR) continue;
      if (N == 0) errno = EIO;
      Written = N > 0;
      Done += Written ? N : 0;
    }
    const int Error = errno;
    ::close(Fd);
    if (!Written) ::unlinkat(Folder, MarkName, 0);
    errno = Error;
    return Written;
  }

  int fd_ = -1;
  QString path_;
};

// Folder (open as Fd, stat Opened) bears the program's mark: a file of this user's,
// written by the program, that names this very folder.
bool HasMark(int Fd, const struct stat& Opened) {
  const int M = ::openat(Fd, MarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (M < 0) return false;
  const QByteArray Expected = MarkText(Opened);
  struct stat St {};
  QByteArray Text(Expected.size() + 1, '\0');
  const bool Regular = ::fstat(M, &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == ::geteuid();
  const ssize_t N = Regular ? ::read(M, Text.data(), static_cast<size_t>(Text.size())) : -1;
  ::close(M);
  return N == Expected.size() && Text.left(N) == Expected;
}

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
  const QByteArray Temp = QFile::encodeName(QDir::tempPath());
  DIR* D = ::opendir(Temp.constData());
  if (!D) return;
  const QByteArray Prefix(WorkPrefix);
  while (const dirent* E = ::readdir(D)) {
    const QByteArray Entry(E->d_name);
    if (Entry.size() != Prefix.size() + WorkRandomChars || !Entry.startsWith(Prefix)) continue;
    const QByteArray Folder = Temp + '/' + Entry;
    const int Fd = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) continue;
    struct stat Opened {};
    // This user's, held by no export, still under this name, and marked as the program's.
    if (::fstat(Fd, &Opened) == 0 && Opened.st_uid == ::geteuid() && ::flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
        NameLeadsTo(Folder, Opened) && HasMark(Fd, Opened) &&
        RemoveContents(Fd))
      ::rmdir(Folder.constData());
    ::close(Fd);
  }
  ::closedir(D);
}

bool WriteXlsxSheet(const QString& Path, const QString& SheetName,
                    const std::vector<XlsxCell>& Cells, QString& Error) {
  RemoveStaleXlsxWork();
  // libxlsxwriter writes by name: into a private folder that goes whatever happens; the
  // finished workbook then reaches Path through the program's one writer.
  WorkFolder Work;
  if (!Work.Make(QDir::tempPath())) {
    Error = QStringLiteral("Cannot make the sheet for %1 in the temporary folder %2: %3")
                .arg(QDir::toNativeSeparators(Path), QDir::toNativeSeparators(QDir::tempPath()),
                     QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  const QString Part = Work.Path() + QStringLiteral("/sheet.xlsx");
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
