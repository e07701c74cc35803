// Every file the program saves, with real refusals from the system: a child process with a
// small file-size limit gets the same refusal as on a full disk (the signal at its default:
// the program's own start-up step must keep it alive), a folder or file the child may not
// write (the child gives up root first) stands for a user's read-only folder, and a flush
// the disk refuses comes through the writer's sync seam. The old file must stay byte for
// byte, the failure must be reported with the system's reason, and nothing else may appear
// beside it. A save as root over another user's file keeps its owner, group and mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/StepTableCommands.h"
#include "app/WindowSettings.h"
#include "links/Board.h"
#include "measurement/StepGrid.h"
#include "measurement/SweepStep.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/TextFile.h"
#include "platform/XlsxExport.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/RamFile.h"
#include "workbench/RestoreWin.h"
#include "workbench/Settings.h"
#include "workbench/StepTables.h"
#include "workbench/TLu_RAM.h"

namespace {

// Below every file written here, above the old contents.
constexpr rlim_t SizeLimit = 64;
const QByteArray Old = "old\r\n";
// Longer than every file written here: a rewrite in place must cut it.
const QByteArray LongOld = QByteArray("old\r\n").repeated(20000);

QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Another user's uid and gid, for the files a save as root must leave theirs.
constexpr uid_t OtherUser = 1234;
constexpr gid_t OtherGroup = 1234;

// The old file, writable or not, and whose.
void PutOld(const QString& Path, mode_t Mode, bool OtherUsers = false, const QByteArray& Bytes = Old) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size());
  F.close();
  if (OtherUsers) {
    ASSERT_EQ(chown(QFile::encodeName(Path).constData(), OtherUser, OtherGroup), 0);
  }
  chmod(QFile::encodeName(Path).constData(), Mode);
}

struct stat StatOf(const QString& Path) {
  struct stat St {};
  stat(QFile::encodeName(Path).constData(), &St);
  return St;
}

// A disk that takes the bytes but refuses to flush them.
int RefusedFlush(int) {
  errno = EIO;
  return -1;
}

int KillAtFlush(int) {
  raise(SIGKILL);
  return -1;
}

QStringList Listing(const QString& Folder) {
  QStringList Names = QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  Names.sort();
  return Names;
}

// A listing as a failure message shows it.
std::string Shown(const QStringList& Names) { return Names.join(QStringLiteral(" | ")).toStdString(); }

// A whole zip ends with its end-of-central-directory record (no comment).
bool WholeZip(const QByteArray& Bytes) { return Bytes.size() > 22 && Bytes.mid(Bytes.size() - 22, 4) == "PK\x05\x06"; }

// What the child process is and meets.
struct ChildSetting {
  bool FileSizeLimit = false;
  bool FlushFails = false;
  bool KeepRoot = false;  // else it runs as nobody when the tests run as root
  bool KilledAtFlush = false;  // killed once the bytes are written, before they replace anything
};

// Runs Body in a child process started as the program starts, and hands back what it
// returns. A child that does not end normally (killed by a signal) says so.
QByteArray InChild(const ChildSetting& Setting, const std::function<QByteArray()>& Body) {
  int Fd[2];
  if (pipe(Fd) != 0) return "pipe failed";
  const pid_t Child = fork();
  if (Child == 0) {
    close(Fd[0]);
    bool Ok = true;
    if (geteuid() == 0 && !Setting.KeepRoot) {
      Ok = setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
      prctl(PR_SET_DUMPABLE, 1);
    }
    // The file-size signal as a shell leaves it; only the program's own start-up step
    // decides what it does.
    signal(SIGXFSZ, SIG_DFL);
    PrepareProcess();
    if (Setting.FileSizeLimit) {
      const rlimit Limit{SizeLimit, SizeLimit};
      Ok = Ok && setrlimit(RLIMIT_FSIZE, &Limit) == 0;
    }
    if (Setting.FlushFails) SetSyncFunction(&RefusedFlush);
    if (Setting.KilledAtFlush) SetSyncFunction(&KillAtFlush);
    const QByteArray Out = Ok ? Body() : QByteArray("could not drop privileges or set the limit");
    for (qsizetype Done = 0; Done < Out.size();) {
      const ssize_t N = write(Fd[1], Out.constData() + Done, static_cast<size_t>(Out.size() - Done));
      if (N <= 0) break;
      Done += N;
    }
    _exit(0);
  }
  close(Fd[1]);
  QByteArray Out;
  char Buf[4096];
  for (ssize_t N; (N = read(Fd[0], Buf, sizeof Buf)) > 0;) Out.append(Buf, N);
  close(Fd[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) Out += "\nthe child did not end normally";
  return Out;
}

// One writer of the program: its file (relative to the program folder), how the program
// saves it, and what it reported (empty: nothing).
struct Writer {
  const char* Name;
  const char* File;
  std::function<QString(const QString& Dir)> Save;
  std::vector<const char*> Also = {};  // written by the same command after File
  const char* Fallback = nullptr;      // where the data go when File cannot be opened
  bool SameBytesEachTime = true;       // the sheet carries the time it was made
};

QString Reported(const ScriptedUi& Ui) {
  QString Text;
  for (const auto& M : Ui.Messages) Text += M.Text + '\n';
  return Text;
}

// The scenes every writer goes through.
struct Scene {
  const char* Name;
  bool ReadOnlyFolder, OldFile;
  mode_t FileMode;  // of the old file
  ChildSetting Child;
  const char* Reason;  // empty: the save succeeds
  bool OtherUsers = false;  // the old file belongs to another user (the save runs as root)
  const QByteArray& OldBytes = Old;
};
constexpr ChildSetting Plain{}, SizeLimited{true}, FlushRefused{false, true}, Root{false, false, true};
const Scene Scenes[] = {
    {"full disk, old file", false, true, 0666, SizeLimited, "File too large"},
    {"full disk, no file", false, false, 0666, SizeLimited, "File too large"},
    {"read-only folder, writable file", true, true, 0666, Plain, ""},
    {"read-only folder, writable file, full disk", true, true, 0666, SizeLimited, "File too large"},
    {"read-only folder, longer writable file", true, true, 0666, Plain, "", false, LongOld},
    {"read-only folder, no file", true, false, 0666, Plain, "Permission denied"},
    {"read-only file", false, true, 0444, Plain, "Permission denied"},
    // Run as nobody over the tests' own file: it cannot be given back, so it is rewritten.
    {"another user's writable file", false, true, 0666, Plain, ""},
    {"refused flush, old file", false, true, 0666, FlushRefused, "Input/output error"},
    {"refused flush, no file", false, false, 0666, FlushRefused, "Input/output error"},
    {"refused flush, read-only folder, writable file", true, true, 0666, FlushRefused, "Input/output error"},
    {"refused flush, read-only folder, longer writable file", true, true, 0666, FlushRefused, "Input/output error",
     false, LongOld},
    {"root over another user's file", false, true, 0640, Root, "", true},
    {"root over a read-only file", false, true, 0444, Root, ""},
};

class FileWritersTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Something in every table.
    for (int r = 1; r <= 5; ++r) {
      SetCell(FlukeList(FLUKE), 1, r, QString::number(r));
      SetCell(FlukeList(FLUKE), 2, r, QStringLiteral("OUT 100 mV ,0 Hz"));
      SetCell(PowerList(FPower), 1, r, QString::number(r));
      SetCell(PowerList(FPower), 2, r, QStringLiteral("VOLT 1.5"));
    }
    TMP->Modenum();
    for (int k = 1; k <= 3; ++k)
      for (int s = 0; s <= 3; ++s) SetCell(SweepControls(TMP).RegChg, k, s, QString::number(30 + k + s));
    ASSERT_TRUE(MainPanel->RestoreWin1->FileName().endsWith(".wst"));
  }

  // Catches what a writer throws as its report.
  static QString Thrown(const std::function<void()>& Save) {
    try {
      Save();
    } catch (const std::exception& E) {
      return QString::fromUtf8(E.what());
    }
    return {};
  }

  std::vector<Writer> Writers() {
    const auto Messages = [this](const std::function<void()>& Save) {
      ui.Messages.clear();
      Save();
      return Reported(ui);
    };
    return {
        {"settings", "LuADC.cfg", [](const QString& D) { return Thrown([&] { SaveSettingsFile(D + "LuADC.cfg"); }); }},
        {"switch-test set-up", "StepADC.txt",
         [](const QString& D) { return Thrown([&] { WeightCAL->SaveConfig(D + "StepADC.txt"); }); }},
        {"calibrator steps", "Fluke.txt", [](const QString&) { return Thrown(&SaveFlukeTable); }},
        {"power-supply steps", "Power.txt", [](const QString&) { return Thrown(&SavePowerTable); }},
        {"register steps", "Register.txt", [](const QString&) { return Thrown(&SaveRegTables); },
         {"Delay.txt", "ACM.txt"}},
        {"window geometry", "geometry.wst",
         [](const QString& D) {
           MainPanel->RestoreWin1->SetFileBase(D + "geometry");
           return Thrown([] { MainPanel->RestoreWin1->SaveWindows(); });
         }},
        {"RAM snapshot", "snap.ram",
         [Messages](const QString& D) { return Messages([&] { Lu_RAM->SaveRamFile(D + "snap.ram"); }); }},
        {"ENOB CSV", "LuADC.CSV",
         [Messages](const QString& D) { return Messages([&] { AnxADC->SAVECOM(D + "LuADC.CSV"); }); }},
        {"sweep step table", "LuTEMPB.CSV", [](const QString&) { return Thrown([] { SaveStepFiles(*TMP); }); }, {},
         "LuTEMPFOVER.CSV"},
        {"sweep summary", "LuTEMPA.CSV", [](const QString&) { return Thrown([] { SaveSummaryFile(*TMP); }); }},
        {"full sample file", "TEMP/LuTMP-0.CSV",
         [](const QString& D) { return Thrown([&] { SaveFullFile(*TMP, D + "TEMP/LuTMP-0.CSV", true); }); }},
        {"spreadsheet export", "sheet.xlsx",
         [](const QString& D) {
           QString Error;
           WriteXlsxSheet(D + "sheet.xlsx", QString::fromLatin1(RamSheetName), RamExportCells(), Error);
           return Error;
         },
         {}, nullptr, false},
    };
  }

  // A program folder of its own for one writer in one scene.
  QString NewFolder() {
    const QString D = dir.filePath(QStringLiteral("case%1/").arg(cases_++));
    EXPECT_TRUE(QDir().mkpath(D + "TEMP"));
    return D;
  }

  int cases_ = 0;
};

TEST_F(FileWritersTest, EveryWriterKeepsTheOldFileAndReportsTheSystemsReason) {
  const QString SavedDir = AppDir;
  const QString SavedBase = MainPanel->RestoreWin1->FileName().chopped(4);
  // The program folder's parent must let the child in.
  chmod(QFile::encodeName(dir.path()).constData(), 0755);

  for (const Writer& W : Writers()) {
    SCOPED_TRACE(W.Name);
    // What the writer saves when nothing is in its way.
    const QString Plain = NewFolder();
    AppDir = Plain;
    ASSERT_TRUE(W.Save(Plain).isEmpty());
    const QByteArray Whole = ReadAll(Plain + W.File);
    ASSERT_GT(Whole.size(), static_cast<qsizetype>(SizeLimit));

    for (const Scene& S : Scenes) {
      SCOPED_TRACE(S.Name);
      if (S.Child.KeepRoot && geteuid() != 0) continue;  // only root may save over another user's file
      const QString D = NewFolder();
      const QString Folder = QFileInfo(D + W.File).absolutePath();
      std::vector<QString> Files{D + W.File};
      for (const char* A : W.Also) Files.push_back(D + A);
      for (const QString& F : Files)
        if (S.OldFile) PutOld(F, S.FileMode, S.OtherUsers, S.OldBytes);
      chmod(QFile::encodeName(D).constData(), 0777);
      chmod(QFile::encodeName(D + "TEMP").constData(), 0777);
      chmod(QFile::encodeName(Folder).constData(), S.ReadOnlyFolder ? 0555 : 0777);
      const QStringList Before = Listing(Folder);

      AppDir = D;
      const QString Report = QString::fromUtf8(InChild(S.Child, [&] { return W.Save(D).toUtf8(); }));
      AppDir = SavedDir;
      chmod(QFile::encodeName(Folder).constData(), 0755);

      const bool FallsBack = W.Fallback && S.FileMode == 0444 && !S.Child.KeepRoot;
      if (*S.Reason && !FallsBack) {
        // Refused: reported, the old file as it was, nothing beside it.
        EXPECT_FALSE(Report.isEmpty());
        EXPECT_TRUE(Report.contains(S.Reason)) << Report.toStdString();
        EXPECT_TRUE(Report.contains(QFileInfo(W.File).fileName()) || (W.Fallback && Report.contains(W.Fallback)))
            << Report.toStdString();
        if (S.OldFile) {
          EXPECT_FALSE(Report.contains("Cannot create")) << Report.toStdString();  // it is there
          EXPECT_EQ(ReadAll(D + W.File), S.OldBytes);
        }
        EXPECT_EQ(Shown(Listing(Folder)), Shown(Before));
        continue;
      }
      EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
      const QString Written = D + (FallsBack ? W.Fallback : W.File);
      if (W.SameBytesEachTime) {
        EXPECT_EQ(ReadAll(Written), Whole);
      } else {
        EXPECT_TRUE(WholeZip(ReadAll(Written)));
      }
      if (FallsBack) { EXPECT_EQ(ReadAll(D + W.File), S.OldBytes); }
      for (const QString& Name : Listing(Folder)) EXPECT_FALSE(Name.contains(".lusave-")) << Name.toStdString();
      // The replaced file is still its owner's, as they had it.
      if (S.OldFile && !FallsBack)
        for (const QString& F : Files) {
          const struct stat St = StatOf(F);
          EXPECT_EQ(St.st_mode & 07777, S.FileMode) << F.toStdString();
          EXPECT_EQ(St.st_uid, S.OtherUsers ? OtherUser : geteuid()) << F.toStdString();
          EXPECT_EQ(St.st_gid, S.OtherUsers ? OtherGroup : getegid()) << F.toStdString();
        }
    }
  }
  AppDir = SavedDir;
  MainPanel->RestoreWin1->SetFileBase(SavedBase);
}

// A kill between writing the temporary file and the rename leaves it beside the file; the
// next save of that file removes it, and only it: a live save's (it holds its lock), a
// user's file of a like name and another file's leftover stay.
TEST_F(FileWritersTest, ATemporaryFileAKilledSaveLeftGoesAtTheNextSaveOfThatFile) {
  const QString D = NewFolder();
  const QString Cfg = D + "LuADC.cfg";
  PutOld(Cfg, 0666);
  const QByteArray Out = InChild({.KeepRoot = true, .KilledAtFlush = true}, [&] {
    SaveSettingsFile(Cfg);
    return QByteArray("not killed");
  });
  EXPECT_EQ(Out, "\nthe child did not end normally");
  EXPECT_EQ(ReadAll(Cfg), Old);
  const QStringList Killed = Listing(D).filter(QStringLiteral("LuADC.cfg.lusave-"));
  ASSERT_EQ(Killed.size(), 1);

  const QStringList Kept = {"LuADC.cfg.backup", "LuADC.cfg.lusave-abc", "Fluke.txt.lusave-AbC123",
                            "LuADC.cfg.lusave-Live01"};
  for (const QString& Name : Kept) PutOld(D + Name, 0666);
  QFile Live(D + "LuADC.cfg.lusave-Live01");
  ASSERT_TRUE(Live.open(QIODevice::ReadOnly));
  ASSERT_EQ(flock(Live.handle(), LOCK_EX), 0);

  AppDir = D;
  SaveSettingsFile(Cfg);
  EXPECT_NE(ReadAll(Cfg), Old);
  QStringList Expected = Kept + QStringList{"LuADC.cfg", "TEMP"};
  Expected.sort();
  EXPECT_EQ(Shown(Listing(D)), Shown(Expected));

  // The calibrator list's own save takes its leftover.
  SaveFlukeTable();
  EXPECT_FALSE(QFile::exists(D + "Fluke.txt.lusave-AbC123"));
  EXPECT_TRUE(QFile::exists(D + "Fluke.txt"));
}

// A spreadsheet export killed midway leaves its work folder in the temporary folder; the
// next start or export removes the program's own (its name, this user's, not in use).
TEST_F(FileWritersTest, AWorkFolderAKilledExportLeftGoesAtTheNextStartOrExport) {
  QTemporaryDir Tmp;
  const QByteArray SavedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(Tmp.path()));
  const auto Folders = [&Tmp] { return Listing(Tmp.path()); };
  const QString Sheet = NewFolder() + "sheet.xlsx";

  const auto KilledExport = [&] {
    return InChild({.KeepRoot = true, .KilledAtFlush = true}, [&] {
      QString Error;
      WriteXlsxSheet(Sheet, QString::fromLatin1(RamSheetName), RamExportCells(), Error);
      return QByteArray("not killed");
    });
  };
  EXPECT_EQ(KilledExport(), "\nthe child did not end normally");
  const QStringList Left = Folders();
  ASSERT_EQ(Left.size(), 1);
  EXPECT_TRUE(Left[0].startsWith("Lu2957HID-xlsx-")) << Left[0].toStdString();

  // Not the program's to remove: another user's, one in use, a name of another length.
  for (const char* Name : {"Lu2957HID-xlsx-Other1", "Lu2957HID-xlsx-InUse1", "Lu2957HID-xlsx-kept"})
    ASSERT_TRUE(QDir(Tmp.path()).mkdir(Name));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(QFile::encodeName(Tmp.filePath("Lu2957HID-xlsx-Other1")).constData(), OtherUser, OtherGroup), 0);
  }
  const int InUse = open(QFile::encodeName(Tmp.filePath("Lu2957HID-xlsx-InUse1")).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(InUse, 0);
  ASSERT_EQ(flock(InUse, LOCK_EX), 0);

  PrepareProcess();  // the next start
  signal(SIGXFSZ, SIG_DFL);
  QStringList Expected = {"Lu2957HID-xlsx-InUse1", "Lu2957HID-xlsx-kept"};
  if (geteuid() == 0) Expected.append("Lu2957HID-xlsx-Other1");
  Expected.sort();
  EXPECT_EQ(Shown(Folders()), Shown(Expected));

  EXPECT_EQ(KilledExport(), "\nthe child did not end normally");
  ASSERT_EQ(Folders().size(), Expected.size() + 1);
  QString Error;
  EXPECT_TRUE(WriteXlsxSheet(Sheet, QString::fromLatin1(RamSheetName), RamExportCells(), Error))
      << Error.toStdString();
  EXPECT_EQ(Shown(Folders()), Shown(Expected));
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));

  close(InUse);
  qputenv("TMPDIR", SavedTmp);
  if (SavedTmp.isNull()) qunsetenv("TMPDIR");
}

}  // namespace
