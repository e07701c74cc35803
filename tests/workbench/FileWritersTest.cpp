// Every file the program saves, with real refusals from the system: a child process with a
// small file-size limit gets the same refusal as on a full disk (the signal at its default:
// the program's own start-up step must keep it alive), a folder or file the child may not
// write (the child gives up root first) stands for a user's read-only folder, and a flush
// the disk refuses comes through the writer's sync seam. The old file must stay byte for
// byte, the failure must be reported with the system's reason, and nothing else may appear
// beside it, nor anything of the user's go. A save as root over another user's file keeps
// its owner, group and mode; a save keeps the file's ACL and extended attributes; two
// programs at once take nothing of each other's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <functional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

bool IsFolder(int Fd) {
  struct stat St {};
  return fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode);
}

// A disk that flushes a file but refuses to flush its folder after the rename.
int RefusedFolderFlush(int Fd) {
  if (!IsFolder(Fd)) return fdatasync(Fd);
  errno = EIO;
  return -1;
}

// Holds the process still once the bytes are written (its save or export is live) until
// the parent lets it go on.
int StopAtFlush(int Fd) {
  if (!IsFolder(Fd)) raise(SIGSTOP);
  return 0;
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
  bool FolderFlushFails = false;  // the file's flush goes through, the folder's is refused
  bool StoppedAtFlush = false;    // stops (SIGSTOP) once the bytes are written
};

// The user the child runs as.
uid_t ChildUser() { return geteuid() == 0 ? 65534 : geteuid(); }
gid_t ChildGroup() { return geteuid() == 0 ? 65534 : getegid(); }

// A child process started as the program starts, running Body; its answer comes through
// a pipe. One not finished (a test that stopped early) is killed.
struct Child {
  Child() = default;
  Child(pid_t P, int O) : Pid(P), Out(O) {}
  Child(const Child&) = delete;
  Child& operator=(Child&& Other) noexcept {
    End();
    Pid = std::exchange(Other.Pid, -1);
    Out = std::exchange(Other.Out, -1);
    return *this;
  }
  ~Child() { End(); }
  void End() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Out >= 0) close(Out);
    Pid = Out = -1;
  }
  pid_t Pid = -1;
  int Out = -1;
};

Child StartChild(const ChildSetting& Setting, const std::function<QByteArray()>& Body) {
  int Fd[2];
  if (pipe(Fd) != 0) return {};
  const pid_t Pid = fork();
  if (Pid == 0) {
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
    if (Setting.FolderFlushFails) SetSyncFunction(&RefusedFolderFlush);
    if (Setting.StoppedAtFlush) SetSyncFunction(&StopAtFlush);
    const QByteArray Out = Ok ? Body() : QByteArray("could not drop privileges or set the limit");
    for (qsizetype Done = 0; Done < Out.size();) {
      const ssize_t N = write(Fd[1], Out.constData() + Done, static_cast<size_t>(Out.size() - Done));
      if (N <= 0) break;
      Done += N;
    }
    _exit(0);
  }
  close(Fd[1]);
  return {Pid, Fd[0]};
}

// Waits until the child has stopped itself (StoppedAtFlush).
bool Stopped(const Child& C) {
  int Status = 0;
  return waitpid(C.Pid, &Status, WUNTRACED) == C.Pid && WIFSTOPPED(Status);
}

// What the child handed back once it ended. A child that does not end normally (killed
// by a signal) says so.
QByteArray Finish(Child& C) {
  if (C.Pid < 0) return "fork or pipe failed";
  QByteArray Out;
  char Buf[4096];
  for (ssize_t N; (N = read(C.Out, Buf, sizeof Buf)) > 0;) Out.append(Buf, N);
  close(C.Out);
  C.Out = -1;
  int Status = 0;
  waitpid(C.Pid, &Status, 0);
  C.Pid = -1;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) Out += "\nthe child did not end normally";
  return Out;
}

// Runs Body in a child process and hands back what it returns.
QByteArray InChild(const ChildSetting& Setting, const std::function<QByteArray()>& Body) {
  Child C = StartChild(Setting, Body);
  return Finish(C);
}

// A user's own files whose names look like the program's temporaries.
QStringList LookAlikes(const QString& File) {
  const QString Name = QFileInfo(File).fileName();
  return {Name + ".lusave-backup", Name + ".lusave-2024Q1", Name + ".LUSAVE-abc123", Name + ".lusave-0123456789abcdef"};
}

// The file's ACL as getfacl shows it (without the header), "" when it has none beyond its mode.
QString AclOf(const QString& Path) {
  QProcess P;
  P.start(QStringLiteral("getfacl"), {QStringLiteral("-c"), QStringLiteral("-n"), QStringLiteral("-s"), Path});
  P.waitForFinished();
  return QString::fromLocal8Bit(P.readAllStandardOutput()).trimmed();
}

// Runs a tool to its end; True when it succeeded. Said: what it wrote on standard error.
bool RunTool(const QString& Tool, const QStringList& Arguments, QString* Said = nullptr) {
  QProcess P;
  P.start(Tool, Arguments);
  const bool Ran = P.waitForFinished() && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
  if (Said) *Said = QString::fromLocal8Bit(P.readAllStandardError()).trimmed();
  return Ran;
}

// An extended attribute's value, "(none)" when the file has none of that name.
QByteArray AttributeOf(const QString& Path, const char* Name) {
  char Value[256];
  const ssize_t N = getxattr(QFile::encodeName(Path).constData(), Name, Value, sizeof Value);
  return N < 0 ? QByteArray("(none)") : QByteArray(Value, N);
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

// What the old file carries besides its bytes, owner and mode.
enum class Marks {
  None,
  AclAndAttribute,      // an ACL entry for another user (group bits = the ACL mask) and a user.* attribute
  FolderDefaultAcl,     // none itself, but its folder has a default ACL that a new file would take
  UnreadableAttribute,  // a user.* attribute of a write-only file: the saver may not read it
};

// The scenes every writer goes through.
struct Scene {
  const char* Name;
  bool ReadOnlyFolder, OldFile;
  mode_t FileMode;  // of the old file
  ChildSetting Child;
  const char* Reason;  // empty: the save succeeds
  bool OtherUsers = false;  // the old file belongs to another user (the save runs as root)
  const QByteArray& OldBytes = Old;
  const char* Says = "";         // what else the report must say
  bool NewContentsStay = false;  // refused only once the new contents were in place
  Marks Attributes = Marks::None;
  bool ChildsFile = false;  // the old file belongs to the user the child runs as
};
constexpr ChildSetting Plain{}, SizeLimited{true}, FlushRefused{false, true}, Root{false, false, true},
    FolderFlushRefused{.FolderFlushFails = true};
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
    // Rewritten in place, the old contents put back, but that too not flushed.
    {"refused flush, read-only folder, writable file", true, true, 0666, FlushRefused, "Input/output error", false,
     Old, "may not be back after a power cut"},
    {"refused flush, read-only folder, longer writable file", true, true, 0666, FlushRefused, "Input/output error",
     false, LongOld, "may not be back after a power cut"},
    {"root over another user's file", false, true, 0640, Root, "", true},
    {"root over a read-only file", false, true, 0444, Root, ""},
};
// The new file is in place, but its folder's flush (the rename) was refused.
const Scene FolderFlushScenes[] = {
    {"refused folder flush, old file", false, true, 0666, FolderFlushRefused, "Input/output error", false, Old,
     "may not last a power cut", true, Marks::None, true},
    {"refused folder flush, no file", false, false, 0666, FolderFlushRefused, "Input/output error", false, Old,
     "may not last a power cut", true},
};
// Set with setfacl and setxattr on the test folder's file system.
const Scene AttributeScenes[] = {
    {"a file with an ACL and a user attribute", false, true, 0660, Plain, "", false, Old, "", false,
     Marks::AclAndAttribute, true},
    {"a file with an ACL and a user attribute, read-only folder", true, true, 0660, Plain, "", false, Old, "", false,
     Marks::AclAndAttribute, true},
    {"a file without an ACL in a folder with a default ACL", false, true, 0644, Plain, "", false, Old, "", false,
     Marks::FolderDefaultAcl, true},
    // The attribute cannot be carried to a new file, and the file cannot be read to be
    // rewritten in place: refused.
    {"a write-only file with a user attribute", false, true, 0200, Plain, "Permission denied", false, Old, "", false,
     Marks::UnreadableAttribute, true},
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

  // Every writer through every scene, each in a child process.
  template <size_t N>
  void RunTable(const Scene (&Table)[N]) {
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
      AppDir = SavedDir;
      const QByteArray Whole = ReadAll(Plain + W.File);
      ASSERT_GT(Whole.size(), static_cast<qsizetype>(SizeLimit));
      for (const Scene& S : Table) {
        SCOPED_TRACE(S.Name);
        if (S.Child.KeepRoot && geteuid() != 0) continue;  // only root may save over another user's file
        RunScene(W, S, Whole);
      }
    }
    AppDir = SavedDir;
    MainPanel->RestoreWin1->SetFileBase(SavedBase);
  }

  void RunScene(const Writer& W, const Scene& S, const QByteArray& Whole) {
    const QString SavedDir = AppDir;
    const QString D = NewFolder();
    const QString Folder = QFileInfo(D + W.File).absolutePath();
    std::vector<QString> Files{D + W.File};
    for (const char* A : W.Also) Files.push_back(D + A);
    // Beside each file the save may write, the user's own files of like names.
    QStringList Writable;
    for (const QString& F : Files) Writable << QFileInfo(F).fileName();
    if (W.Fallback) Writable << W.Fallback;
    for (const QString& Name : Writable)
      for (const QString& Own : LookAlikes(Name)) PutOld(Folder + '/' + Own, 0666);
    for (const QString& F : Files)
      if (S.OldFile) PutOld(F, S.FileMode, S.OtherUsers, S.OldBytes);
    for (const QString& F : Files) {
      if (!S.OldFile) break;
      const QByteArray Path = QFile::encodeName(F);
      if (S.ChildsFile) {
        ASSERT_EQ(chown(Path.constData(), ChildUser(), ChildGroup()), 0);
      }
      if (S.Attributes == Marks::AclAndAttribute) {
        // Group r--, another user rw-: the mode's group bits show the mask, rw-.
        QString Said;
        ASSERT_TRUE(RunTool("setfacl", {"-m", QStringLiteral("u:%1:rw,g::r").arg(OtherUser), F}, &Said))
            << Said.toStdString();
        ASSERT_EQ(StatOf(F).st_mode & 07777, S.FileMode);
      }
      if (S.Attributes == Marks::AclAndAttribute || S.Attributes == Marks::UnreadableAttribute) {
        ASSERT_EQ(setxattr(Path.constData(), "user.origin", "bench 7", 7, 0), 0) << strerror(errno);
      }
    }
    if (S.Attributes == Marks::FolderDefaultAcl) {
      ASSERT_TRUE(RunTool("setfacl", {"-d", "-m", QStringLiteral("u:%1:rwx").arg(OtherUser), Folder}));
    }
    chmod(QFile::encodeName(D).constData(), 0777);
    chmod(QFile::encodeName(D + "TEMP").constData(), 0777);
    chmod(QFile::encodeName(Folder).constData(), S.ReadOnlyFolder ? 0555 : 0777);
    const QStringList Before = Listing(Folder);
    std::vector<QString> AclBefore;
    std::vector<QByteArray> AttributeBefore;
    const bool Marked = S.Attributes != Marks::None;
    for (const QString& F : Files) {
      AclBefore.push_back(Marked ? AclOf(F) : QString());
      AttributeBefore.push_back(Marked ? AttributeOf(F, "user.origin") : QByteArray());
    }
    // The file keeps what it carried, saved or not.
    const auto CheckAttributes = [&] {
      if (!S.OldFile || !Marked) return;
      for (size_t I = 0; I < Files.size(); ++I) {
        EXPECT_EQ(AclOf(Files[I]).toStdString(), AclBefore[I].toStdString()) << Files[I].toStdString();
        EXPECT_EQ(AttributeOf(Files[I], "user.origin"), AttributeBefore[I]) << Files[I].toStdString();
      }
    };

    AppDir = D;
    const QString Report = QString::fromUtf8(InChild(S.Child, [&] { return W.Save(D).toUtf8(); }));
    AppDir = SavedDir;
    chmod(QFile::encodeName(Folder).constData(), 0755);

    const bool Unopenable = S.FileMode == 0444 || S.Attributes == Marks::UnreadableAttribute;
    const bool FallsBack = W.Fallback && Unopenable && !S.Child.KeepRoot;
    const QString FileName = QFileInfo(W.File).fileName();
    if (*S.Reason && !FallsBack) {
      // Refused: reported, the old file as it was (or, refused once in place, the new
      // one), nothing beside it.
      EXPECT_FALSE(Report.isEmpty());
      EXPECT_TRUE(Report.contains(S.Reason)) << Report.toStdString();
      EXPECT_TRUE(Report.contains(S.Says)) << Report.toStdString();
      EXPECT_TRUE(Report.contains(FileName) || (W.Fallback && Report.contains(W.Fallback))) << Report.toStdString();
      if (S.OldFile) { EXPECT_FALSE(Report.contains("Cannot create")) << Report.toStdString(); }  // it is there
      QStringList After = Before;
      if (S.NewContentsStay) {
        if (W.SameBytesEachTime) {
          EXPECT_EQ(ReadAll(D + W.File), Whole);
        } else {
          EXPECT_TRUE(WholeZip(ReadAll(D + W.File)));
        }
        if (!After.contains(FileName)) After << FileName;
        After.sort();
      } else if (S.OldFile) {
        EXPECT_EQ(ReadAll(D + W.File), S.OldBytes);
      }
      EXPECT_EQ(Shown(Listing(Folder)), Shown(After));
      CheckAttributes();
      return;
    }
    EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
    const QString Written = D + (FallsBack ? W.Fallback : W.File);
    if (W.SameBytesEachTime) {
      EXPECT_EQ(ReadAll(Written), Whole);
    } else {
      EXPECT_TRUE(WholeZip(ReadAll(Written)));
    }
    if (FallsBack) { EXPECT_EQ(ReadAll(D + W.File), S.OldBytes); }
    // What was there still is (the user's look-alikes too); what is new is what was saved.
    QStringList After = Before;
    for (const QString& Name : FallsBack ? QStringList{W.Fallback} : Writable.mid(0, static_cast<qsizetype>(Files.size())))
      if (!After.contains(Name)) After << Name;
    After.sort();
    EXPECT_EQ(Shown(Listing(Folder)), Shown(After));
    // The replaced file is still its owner's, as they had it.
    if (S.OldFile && !FallsBack)
      for (const QString& F : Files) {
        const struct stat St = StatOf(F);
        EXPECT_EQ(St.st_mode & 07777, S.FileMode) << F.toStdString();
        EXPECT_EQ(St.st_uid, S.OtherUsers ? OtherUser : S.ChildsFile ? ChildUser() : geteuid()) << F.toStdString();
        EXPECT_EQ(St.st_gid, S.OtherUsers ? OtherGroup : S.ChildsFile ? ChildGroup() : getegid()) << F.toStdString();
      }
    CheckAttributes();
  }

  // Whether the test folder's file system takes POSIX ACLs and user.* attributes; Why
  // says why not. setfacl and getfacl must be there (scripts/deps installs them).
  bool AttributesTaken(QString& Why) {
    const QString Probe = dir.filePath("probe");
    PutOld(Probe, 0644);
    const QByteArray Path = QFile::encodeName(Probe);
    if (setxattr(Path.constData(), "user.probe", "1", 1, 0) != 0) {
      EXPECT_EQ(errno, ENOTSUP) << strerror(errno);
      Why = QStringLiteral("the test folder's file system (%1) takes no user.* attributes: %2")
                .arg(dir.path(), QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    QString Said;
    if (!RunTool("setfacl", {"-m", "u:1234:r", Probe}, &Said)) {
      EXPECT_TRUE(Said.contains("Operation not supported")) << "setfacl (package acl, see scripts/deps): "
                                                            << Said.toStdString();
      Why = QStringLiteral("the test folder's file system (%1) takes no ACLs: %2").arg(dir.path(), Said);
      return false;
    }
    EXPECT_TRUE(AclOf(Probe).contains("user:1234:r--")) << "getfacl (package acl): " << AclOf(Probe).toStdString();
    QFile::remove(Probe);
    return true;
  }

  int cases_ = 0;
};

TEST_F(FileWritersTest, EveryWriterKeepsTheOldFileAndReportsTheSystemsReason) { RunTable(Scenes); }

// A disk that refuses to flush the folder after the rename: the save is reported failed,
// with the new contents in place.
TEST_F(FileWritersTest, EveryWriterReportsAFolderTheDiskWouldNotFlush) { RunTable(FolderFlushScenes); }

// A save carries the old file's ACL and extended attributes to the new one (or rewrites the
// file in place), and gives it no ACL that it had not: no other user gains access.
TEST_F(FileWritersTest, EveryWriterKeepsTheFilesAclAndExtendedAttributes) {
  QString Why;
  if (!AttributesTaken(Why)) GTEST_SKIP() << Why.toStdString();
  RunTable(AttributeScenes);
}

// A kill between writing the temporary file and the rename leaves it beside the file; the
// next save of that file removes it, and only it: a live save's in another program, the
// user's files of like names and another file's leftover stay.
TEST_F(FileWritersTest, ATemporaryFileAKilledSaveLeftGoesAtTheNextSaveOfThatFile) {
  const QString D = NewFolder();
  const QString Cfg = D + "LuADC.cfg";
  PutOld(Cfg, 0666);
  PutOld(D + "Fluke.txt", 0666);
  AppDir = D;
  const auto Temporaries = [&D](const QString& File) { return Listing(D).filter(File + ".lusave-"); };
  const QStringList Own = {"LuADC.cfg.backup", "LuADC.cfg.lusave-abc", "LuADC.cfg.lusave-backup",
                           "LuADC.cfg.lusave-2024Q1", "LuADC.cfg.lusave-0123456789abcdef"};
  for (const QString& Name : Own) PutOld(D + Name, 0666);

  for (const auto& Save : std::vector<std::function<void()>>{[&] { SaveSettingsFile(Cfg); }, &SaveFlukeTable}) {
    const QByteArray Out = InChild({.KeepRoot = true, .KilledAtFlush = true}, [&] {
      Save();
      return QByteArray("not killed");
    });
    EXPECT_EQ(Out, "\nthe child did not end normally");
  }
  EXPECT_EQ(ReadAll(Cfg), Old);
  EXPECT_EQ(ReadAll(D + "Fluke.txt"), Old);
  QStringList OwnTemporaryLike = QStringList(Own).filter(".lusave-");
  OwnTemporaryLike.sort();
  QStringList Killed = Temporaries("LuADC.cfg");
  for (const QString& Name : OwnTemporaryLike) Killed.removeAll(Name);
  ASSERT_EQ(Killed.size(), 1) << Shown(Killed);
  // Told apart from a new temporary that takes its freed inode, and with it its name.
  {
    QFile Leftover(D + Killed[0]);
    ASSERT_TRUE(Leftover.open(QIODevice::Append) && Leftover.write("killed") == 6);
  }
  const QStringList FlukeKilled = Temporaries("Fluke.txt");
  ASSERT_EQ(FlukeKilled.size(), 1);

  // The next save, in another program, held still once its bytes are written: it took
  // the leftover, and its own temporary is live.
  Child Live = StartChild({.KeepRoot = true, .StoppedAtFlush = true}, [&] {
    try {
      SaveSettingsFile(Cfg);
    } catch (const std::exception& E) {
      return QByteArray(E.what());
    }
    return QByteArray("saved");
  });
  ASSERT_TRUE(Stopped(Live));
  const QStringList Held = Listing(D);
  EXPECT_FALSE(ReadAll(D + Killed[0]).endsWith("killed"));
  ASSERT_EQ(Temporaries("LuADC.cfg").size(), OwnTemporaryLike.size() + 1) << Shown(Held);

  // A save meanwhile leaves the live one.
  SaveSettingsFile(Cfg);
  EXPECT_NE(ReadAll(Cfg), Old);
  EXPECT_EQ(Shown(Listing(D)), Shown(Held));

  kill(Live.Pid, SIGCONT);
  EXPECT_EQ(Finish(Live).toStdString(), "saved");
  EXPECT_EQ(Shown(Temporaries("LuADC.cfg")), Shown(OwnTemporaryLike));

  // The calibrator list's own save takes its leftover.
  SaveFlukeTable();
  EXPECT_TRUE(Temporaries("Fluke.txt").isEmpty());
  EXPECT_NE(ReadAll(D + "Fluke.txt"), Old);
  for (const QString& Name : Own) EXPECT_EQ(ReadAll(D + Name), Old) << Name.toStdString();
}

// The temporary folder for a test, as $TMPDIR, and back.
struct TemporaryFolder {
  TemporaryFolder() : Saved(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(Dir.path())); }
  ~TemporaryFolder() {
    qputenv("TMPDIR", Saved);
    if (Saved.isNull()) qunsetenv("TMPDIR");
  }
  QStringList Folders() const { return Listing(Dir.path()); }
  QTemporaryDir Dir;
  QByteArray Saved;
};

QString Export(const QString& Sheet) {
  QString Error;
  WriteXlsxSheet(Sheet, QString::fromLatin1(RamSheetName), RamExportCells(), Error);
  return Error;
}

// A spreadsheet export killed midway leaves its work folder in the temporary folder; the
// next start or export removes it, and only what the program can tell it made and no
// export is using: the user's folders of like names, a copy of a work folder, another
// user's and a live export's in another program stay.
TEST_F(FileWritersTest, AWorkFolderAKilledExportLeftGoesAtTheNextStartOrExport) {
  const TemporaryFolder Tmp;
  // Other users' exports too.
  chmod(QFile::encodeName(Tmp.Dir.path()).constData(), 0777);
  chmod(QFile::encodeName(dir.path()).constData(), 0755);
  const QString Sheets = NewFolder();
  chmod(QFile::encodeName(Sheets).constData(), 0777);
  const QString Sheet = Sheets + "sheet.xlsx";
  const auto KilledExport = [&](bool AsNobody = false) {
    return InChild({.KeepRoot = !AsNobody, .KilledAtFlush = true}, [&] {
      Export(AsNobody ? Sheets + "nobody.xlsx" : Sheet);
      return QByteArray("not killed");
    });
  };
  EXPECT_EQ(KilledExport(), "\nthe child did not end normally");
  const QStringList Left = Tmp.Folders();
  ASSERT_EQ(Left.size(), 1);
  EXPECT_TRUE(Left[0].startsWith("Lu2957HID-xlsx-")) << Left[0].toStdString();

  // The user's own folders, each with a file in it; and a copy of the killed export's.
  const QStringList Own = {"Lu2957HID-xlsx-backup", "Lu2957HID-xlsx-2024Q1", "Lu2957HID-xlsx-mydata",
                           "lu2957hid-XLSX-Report", "Lu2957HID-xlsx-kept"};
  const QDir T(Tmp.Dir.path());
  for (const QString& Name : Own) {
    ASSERT_TRUE(T.mkdir(Name));
    PutOld(T.filePath(Name + "/results.xlsx"), 0644);
  }
  const QString Copy = "Lu2957HID-xlsx-copy01";
  ASSERT_TRUE(T.mkdir(Copy));
  for (const QString& Name : QDir(T.filePath(Left[0])).entryList(QDir::Files | QDir::Hidden))
    ASSERT_TRUE(QFile::copy(T.filePath(Left[0] + '/' + Name), T.filePath(Copy + '/' + Name)));
  QStringList Expected = Own + QStringList{Copy};
  if (geteuid() == 0) {
    // Another user's killed export.
    EXPECT_EQ(KilledExport(true), "\nthe child did not end normally");
    for (const QString& Name : Tmp.Folders())
      if (Name != Left[0] && !Expected.contains(Name)) Expected << Name;
    ASSERT_EQ(Expected.size(), Own.size() + 2);
  }
  Expected.sort();

  PrepareProcess();  // the next start
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Shown(Tmp.Folders()), Shown(Expected));

  // Another program's export, held still once its workbook is made: its folder is live,
  // and a start meanwhile leaves it.
  Child Live = StartChild({.KeepRoot = true, .StoppedAtFlush = true}, [&] {
    const QString Error = Export(Sheet);
    return Error.isEmpty() ? QByteArray("exported") : Error.toUtf8();
  });
  ASSERT_TRUE(Stopped(Live));
  const QStringList Held = Tmp.Folders();
  ASSERT_EQ(Held.size(), Expected.size() + 1);
  PrepareProcess();
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Shown(Tmp.Folders()), Shown(Held));
  kill(Live.Pid, SIGCONT);
  EXPECT_EQ(Finish(Live).toStdString(), "exported");
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
  EXPECT_EQ(Shown(Tmp.Folders()), Shown(Expected));

  EXPECT_EQ(KilledExport(), "\nthe child did not end normally");
  ASSERT_EQ(Tmp.Folders().size(), Expected.size() + 1);
  QFile::remove(Sheet);
  EXPECT_EQ(Export(Sheet), "");  // the next export
  EXPECT_EQ(Shown(Tmp.Folders()), Shown(Expected));
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
  for (const QString& Name : Own) EXPECT_EQ(ReadAll(T.filePath(Name + "/results.xlsx")), Old) << Name.toStdString();
}

// Every open in a folder waits for the test's answer (the kernel's permission events,
// fanotify; they need CAP_SYS_ADMIN). The first open by one process of a name that has a
// tag, the open that follows its creation, is held while another process runs: a real
// window in which the new file or folder is there and its maker has not yet locked it.
class OpenHold {
 public:
  explicit OpenHold(const QString& Folder) {
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd_ < 0 || fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                                 QFile::encodeName(Folder).constData()) != 0)
      why_ = QStringLiteral("holding an open needs fanotify's permission events (CAP_SYS_ADMIN): %1")
                 .arg(QString::fromLocal8Bit(strerror(errno)));
  }
  ~OpenHold() {
    if (fd_ >= 0) close(fd_);  // whatever still waits is let through
  }
  OpenHold(const OpenHold&) = delete;
  OpenHold& operator=(const OpenHold&) = delete;
  const QString& Why() const { return why_; }
  // For a child to drop at once: no answer may ever wait on it.
  int Fd() const { return fd_; }

  // Answers every open until Maker ends, then holds no more. Maker's first open of a name
  // containing Tag waits until Meanwhile, started then, has ended. False when no such open
  // came.
  bool Serve(const Child& Maker, const char* Tag, const std::function<Child()>& StartMeanwhile, Child& Meanwhile) {
    int Held = -1;
    bool Came = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < Deadline) {
      pollfd P[3] = {{fd_, POLLIN, 0}, {Maker.Out, POLLIN, 0}, {Meanwhile.Out, POLLIN, 0}};
      poll(P, Meanwhile.Out >= 0 ? 3 : 2, 20);
      if (P[0].revents & POLLIN) {
        alignas(fanotify_event_metadata) char Buf[4096];
        ssize_t Len = read(fd_, Buf, sizeof Buf);
        for (auto* M = reinterpret_cast<fanotify_event_metadata*>(Buf); FAN_EVENT_OK(M, Len); M = FAN_EVENT_NEXT(M, Len)) {
          if (M->fd < 0) continue;
          char Path[PATH_MAX] = {};
          (void)!readlink(QByteArray("/proc/self/fd/" + QByteArray::number(M->fd)).constData(), Path, sizeof Path - 1);
          const char* Name = strrchr(Path, '/');
          if (!Came && M->pid == Maker.Pid && Name && strstr(Name, Tag)) {
            Came = true;
            Held = M->fd;
            Meanwhile = StartMeanwhile();
            continue;
          }
          Answer(M->fd);
        }
      }
      if (Held >= 0 && Meanwhile.Out >= 0 && (P[2].revents & POLLHUP)) {
        Answer(Held);
        Held = -1;
      }
      if (P[1].revents & POLLHUP) break;
    }
    if (Held >= 0) Answer(Held);
    // No more holding: the test's own look at the folder must not wait on itself.
    close(fd_);
    fd_ = -1;
    return Came;
  }

 private:
  void Answer(int EventFd) const {
    const fanotify_response R{EventFd, FAN_ALLOW};
    (void)!write(fd_, &R, sizeof R);
    close(EventFd);
  }

  int fd_ = -1;
  QString why_;
};

// Two programs saving one file at once, each clearing leftovers before its save: the
// second one's clean-up runs while the first one's temporary file is there but not yet
// locked. It must not take it for a leftover (the first save would fail), and nothing
// stays beside the file.
TEST_F(FileWritersTest, TwoProgramsSavingOneFileTakeNothingOfEachOther) {
  const QString D = NewFolder();
  const QString Cfg = D + "LuADC.cfg";
  SaveSettingsFile(Cfg);
  const QByteArray Whole = ReadAll(Cfg);
  OpenHold Hold(D);
  if (!Hold.Why().isEmpty()) GTEST_SKIP() << Hold.Why().toStdString();
  const auto Save = [&] {
    return StartChild({.KeepRoot = true}, [&] {
      close(Hold.Fd());
      try {
        SaveSettingsFile(Cfg);
      } catch (const std::exception& E) {
        return QByteArray(E.what());
      }
      return QByteArray("saved");
    });
  };
  Child First = Save(), Second;
  EXPECT_TRUE(Hold.Serve(First, ".lusave-", Save, Second));
  EXPECT_EQ(Finish(Second).toStdString(), "saved");
  EXPECT_EQ(Finish(First).toStdString(), "saved");
  EXPECT_EQ(ReadAll(Cfg), Whole);
  EXPECT_EQ(Shown(Listing(D)), Shown({"LuADC.cfg", "TEMP"}));
}

// A program starting (its clean-up of the temporary folder) while another one's export has
// made its work folder but not yet locked it: the export goes on, and nothing stays.
TEST_F(FileWritersTest, AProgramStartingDuringAnotherOnesExportLeavesItsWorkFolder) {
  const TemporaryFolder Tmp;
  const QString Sheet = NewFolder() + "sheet.xlsx";
  OpenHold Hold(Tmp.Dir.path());
  if (!Hold.Why().isEmpty()) GTEST_SKIP() << Hold.Why().toStdString();
  Child Exporter = StartChild({.KeepRoot = true}, [&] {
    close(Hold.Fd());
    const QString Error = Export(Sheet);
    return Error.isEmpty() ? QByteArray("exported") : Error.toUtf8();
  });
  Child Starter;
  EXPECT_TRUE(Hold.Serve(Exporter, "Lu2957HID-xlsx-", [&] {
    return StartChild({.KeepRoot = true}, [&] {
      close(Hold.Fd());
      return QByteArray("started");  // the start's clean-up has run
    });
  }, Starter));
  EXPECT_EQ(Finish(Starter).toStdString(), "started");
  EXPECT_EQ(Finish(Exporter).toStdString(), "exported");
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
  EXPECT_EQ(Shown(Tmp.Folders()), "");
}

}  // namespace
