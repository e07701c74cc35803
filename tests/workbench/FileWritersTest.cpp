// Every file the program saves, with real refusals from the system: a child process with a
// small file-size limit gets the same refusal as on a full disk (the signal at its default:
// the program's own start-up step must keep it alive), a folder or file the child may not
// write (the child gives up root first) stands for a user's read-only folder, and a flush
// the disk refuses comes through the writer's sync seam. The old file must stay byte for
// byte, the failure must be reported with the system's reason, and nothing else may appear
// beside it, nor anything of the user's go. A save as root over another user's file keeps
// its owner, group and mode; a save keeps the file's ACL, extended attributes, file
// capability and set-ID bits, and every name of a hard-linked file; a save writes the file
// its name leads to as the kernel follows links, and refuses another user's link or file in
// a shared sticky folder; two programs at once take nothing of each other's.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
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
#include <sys/mount.h>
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
int RefusedFlush(int, Flush) {
  errno = EIO;
  return -1;
}

int KillAtFlush(int, Flush) {
  raise(SIGKILL);
  return -1;
}

// A disk that flushes a file's bytes but refuses the flush that makes the rename last (the
// folder's, or the file system's where the folder may not be read).
int RefusedFolderFlush(int Fd, Flush What) {
  if (What == Flush::FileData) return fdatasync(Fd);
  errno = EIO;
  return -1;
}

// Holds the process still once the bytes are written (its save or export is live) until
// the parent lets it go on.
int StopAtFlush(int, Flush What) {
  if (What == Flush::FileData) raise(SIGSTOP);
  return 0;
}

// The process's descriptors run out once the file's bytes are written: nothing more can
// be opened (EMFILE), the folder to flush it neither.
int DescriptorsRunOutAtFlush(int Fd, Flush What) {
  if (What == Flush::FileData) {
    rlimit Limit{};
    getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &Limit);
    while (dup(Fd) >= 0) {
    }
    return fdatasync(Fd);
  }
  return What == Flush::Folder ? fsync(Fd) : syncfs(Fd);
}

// A system that gives no extended attribute (as one refuses a file capability to a user
// without the right to set it).
int RefusedAttribute(int, const char*, const void*, size_t, int) {
  errno = EPERM;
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
  bool FolderFlushFails = false;  // the file's flush goes through, the folder's is refused
  bool StoppedAtFlush = false;    // stops (SIGSTOP) once the bytes are written
  bool DescriptorsRunOut = false;  // no descriptor left once the bytes are written
  bool AttributesRefused = false;  // every extended attribute refused
};

// The runtime folder of the user the child runs as (its exports' work folders go there).
QByteArray ChildRuntime;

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
      qputenv("XDG_RUNTIME_DIR", ChildRuntime);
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
    if (Setting.DescriptorsRunOut) SetSyncFunction(&DescriptorsRunOutAtFlush);
    if (Setting.AttributesRefused) SetAttributeFunction(&RefusedAttribute);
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

QString Export(const QString& Sheet) {
  QString Error;
  WriteXlsxSheet(Sheet, QString::fromLatin1(RamSheetName), RamExportCells(), Error);
  return Error;
}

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
  Capability,           // a file capability (security.capability), which a write to the file clears
};

// A file capability: CAP_NET_RAW permitted and effective (struct vfs_cap_data, revision 2).
const QByteArray Capability = QByteArray::fromHex("0100000200200000000000000000000000000000");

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
  mode_t FolderMode = 0;    // of the file's folder, where not as ReadOnlyFolder makes it
  bool SecondName = false;  // the old file has a second name (a hard link) in another folder
};
constexpr ChildSetting Plain{}, SizeLimited{true}, FlushRefused{false, true}, Root{false, false, true},
    FolderFlushRefused{.FolderFlushFails = true}, NoDescriptorLeft{.DescriptorsRunOut = true},
    AttributesRefused{.AttributesRefused = true};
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
    // Flushed through the file system that holds it.
    {.Name = "a folder the user may not read", .ReadOnlyFolder = false, .OldFile = true, .FileMode = 0666,
     .Child = Plain, .Reason = "", .ChildsFile = true, .FolderMode = 0333},
    // Every name sees the new contents: rewritten in place.
    {.Name = "a file with a second name", .ReadOnlyFolder = false, .OldFile = true, .FileMode = 0666, .Child = Plain,
     .Reason = "", .ChildsFile = true, .SecondName = true},
    // The owner's program: the set-ID bits that the write clears are given after it.
    {.Name = "a set-ID program of the user's", .ReadOnlyFolder = false, .OldFile = true, .FileMode = 06755,
     .Child = Plain, .Reason = "", .ChildsFile = true},
    {.Name = "a set-ID program of the user's, read-only folder", .ReadOnlyFolder = true, .OldFile = true,
     .FileMode = 06755, .Child = Plain, .Reason = "", .ChildsFile = true},
};
// The new file is in place, but its folder's flush (the rename) was refused.
const Scene FolderFlushScenes[] = {
    {"refused folder flush, old file", false, true, 0666, FolderFlushRefused, "Input/output error", false, Old,
     "may not last a power cut", true, Marks::None, true},
    {"refused folder flush, no file", false, false, 0666, FolderFlushRefused, "Input/output error", false, Old,
     "may not last a power cut", true},
    // The folder cannot be opened to be flushed: the file system that holds it is, and refuses.
    {.Name = "refused flush, a folder the user may not read", .ReadOnlyFolder = false, .OldFile = true,
     .FileMode = 0666, .Child = FolderFlushRefused, .Reason = "Input/output error", .Says = "may not last a power cut",
     .NewContentsStay = true, .ChildsFile = true, .FolderMode = 0333},
    // The folder cannot be opened to be flushed for want of a descriptor.
    {.Name = "no descriptor left to flush the folder", .ReadOnlyFolder = false, .OldFile = true, .FileMode = 0666,
     .Child = NoDescriptorLeft, .Reason = "Too many open files", .Says = "may not last a power cut",
     .NewContentsStay = true, .ChildsFile = true},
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
    // The system gives the new file no attribute: the file is rewritten in place.
    {"a file with an ACL and a user attribute, attributes refused", false, true, 0660, AttributesRefused, "", false,
     Old, "", false, Marks::AclAndAttribute, true},
    // Given after the bytes, which clear it; in place, given back after them.
    {"root's program with a file capability", false, true, 0755, Root, "", false, Old, "", false, Marks::Capability},
    {.Name = "root's program with a file capability and a second name", .ReadOnlyFolder = false, .OldFile = true,
     .FileMode = 0755, .Child = Root, .Reason = "", .Attributes = Marks::Capability, .SecondName = true},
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
    // The program folders' parent lets the child in; the child has a runtime folder of its own.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ChildRuntime = QFile::encodeName(dir.filePath("child-runtime"));
    ASSERT_EQ(mkdir(ChildRuntime.constData(), 0700), 0);
    ASSERT_EQ(chown(ChildRuntime.constData(), ChildUser(), ChildGroup()), 0);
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
    ForEveryWriter([&](const Writer& W, const QByteArray& Whole) {
      for (const Scene& S : Table) {
        SCOPED_TRACE(S.Name);
        if (S.Child.KeepRoot && geteuid() != 0) continue;  // only root may save over another user's file
        RunScene(W, S, Whole);
      }
    });
  }

  // Runs Body for every writer, with what the writer saves when nothing is in its way; the
  // program folder and the geometry file's name are put back after.
  void ForEveryWriter(const std::function<void(const Writer&, const QByteArray& Whole)>& Body) {
    const QString SavedDir = AppDir;
    const QString SavedBase = MainPanel->RestoreWin1->FileName().chopped(4);
    for (const Writer& W : Writers()) {
      SCOPED_TRACE(W.Name);
      const QString Plain = NewFolder();
      AppDir = Plain;
      const QString Report = W.Save(Plain);
      AppDir = SavedDir;
      EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
      const QByteArray Whole = ReadAll(Plain + W.File);
      EXPECT_GT(Whole.size(), static_cast<qsizetype>(SizeLimit));
      if (Report.isEmpty()) Body(W, Whole);
    }
    AppDir = SavedDir;
    MainPanel->RestoreWin1->SetFileBase(SavedBase);
  }

  // Runs a writer with D as the program folder; what it reported.
  static QString SaveIn(const Writer& W, const QString& D) {
    const QString SavedDir = AppDir;
    AppDir = D;
    const QString Report = W.Save(D);
    AppDir = SavedDir;
    return Report;
  }

  // The file a writer saved holds what it saves (the sheet: a whole one).
  static void ExpectSaved(const Writer& W, const QByteArray& Saved, const QByteArray& Whole) {
    if (W.SameBytesEachTime) {
      EXPECT_EQ(Saved, Whole);
    } else {
      EXPECT_TRUE(WholeZip(Saved));
    }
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
        ASSERT_EQ(chmod(Path.constData(), S.FileMode), 0);  // the change of owner cleared the set-ID bits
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
      if (S.Attributes == Marks::Capability) {
        ASSERT_EQ(setxattr(Path.constData(), "security.capability", Capability.constData(), Capability.size(), 0), 0)
            << strerror(errno);
      }
      if (S.SecondName) {
        QDir().mkpath(D + "second-names");
        ASSERT_EQ(link(Path.constData(), QFile::encodeName(SecondName(D, F)).constData()), 0) << strerror(errno);
      }
    }
    if (S.Attributes == Marks::FolderDefaultAcl) {
      ASSERT_TRUE(RunTool("setfacl", {"-d", "-m", QStringLiteral("u:%1:rwx").arg(OtherUser), Folder}));
    }
    chmod(QFile::encodeName(D).constData(), 0777);
    chmod(QFile::encodeName(D + "TEMP").constData(), 0777);
    chmod(QFile::encodeName(Folder).constData(), S.FolderMode ? S.FolderMode : S.ReadOnlyFolder ? 0555 : 0777);
    const QStringList Before = Listing(Folder);
    std::vector<QString> AclBefore;
    std::vector<QByteArray> AttributeBefore, CapabilityBefore;
    const bool Marked = S.Attributes != Marks::None;
    for (const QString& F : Files) {
      AclBefore.push_back(Marked ? AclOf(F) : QString());
      AttributeBefore.push_back(Marked ? AttributeOf(F, "user.origin") : QByteArray());
      CapabilityBefore.push_back(Marked ? AttributeOf(F, "security.capability") : QByteArray());
    }
    // The file keeps what it carried, saved or not.
    const auto CheckAttributes = [&] {
      if (!S.OldFile || !Marked) return;
      for (size_t I = 0; I < Files.size(); ++I) {
        EXPECT_EQ(AclOf(Files[I]).toStdString(), AclBefore[I].toStdString()) << Files[I].toStdString();
        EXPECT_EQ(AttributeOf(Files[I], "user.origin"), AttributeBefore[I]) << Files[I].toStdString();
        EXPECT_EQ(AttributeOf(Files[I], "security.capability").toHex(), CapabilityBefore[I].toHex())
            << Files[I].toStdString();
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
        // Every name of it sees the new contents.
        if (S.SecondName) {
          EXPECT_EQ(ReadAll(SecondName(D, F)), ReadAll(F)) << F.toStdString();
          EXPECT_EQ(StatOf(SecondName(D, F)).st_ino, St.st_ino) << F.toStdString();
        }
      }
    CheckAttributes();
  }

  // Where a scene puts a second name of the file F (a hard link), outside its folder.
  static QString SecondName(const QString& D, const QString& F) {
    return D + "second-names/" + QFileInfo(F).fileName();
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

// Makes a symbolic link Path with the text Target, of the user Owner.
void PlantLink(const QString& Target, const QString& Path, uid_t Owner = geteuid(), gid_t Group = getegid()) {
  const QByteArray Name = QFile::encodeName(Path);
  ASSERT_EQ(symlink(QFile::encodeName(Target).constData(), Name.constData()), 0) << strerror(errno);
  ASSERT_EQ(lchown(Name.constData(), Owner, Group), 0) << strerror(errno);
}

bool IsLink(const QString& Path) {
  struct stat St {};
  return lstat(QFile::encodeName(Path).constData(), &St) == 0 && S_ISLNK(St.st_mode);
}

// A save through a name writes the file the kernel opens by that name, and reading the name
// afterwards gives the new contents: a link whose text goes through a linked folder and
// `..` (the `..` of where that folder leads), the same to a file not there yet, and a
// program folder that is itself a link, holding a link that climbs out of it with `..`.
// Nothing is written where the text alone would lead.
TEST_F(FileWritersTest, EveryWriterWritesTheFileItsNameLeadsTo) {
  enum Layout { ThroughLinkedFolder, NotThereYet, LinkedProgramFolder };
  ForEveryWriter([&](const Writer& W, const QByteArray& Whole) {
    const QString File = QString::fromLatin1(W.File);
    const QString Base = QFileInfo(File).fileName();
    for (const Layout L : {ThroughLinkedFolder, NotThereYet, LinkedProgramFolder}) {
      SCOPED_TRACE(L == ThroughLinkedFolder ? "through a linked folder and .."
                   : L == NotThereYet       ? "through a linked folder and .., to a file not there yet"
                                            : "a linked program folder, and .. out of it");
      const QString Root = NewFolder();
      QString D = Root, Target, TextLeads;
      if (L == LinkedProgramFolder) {
        // bench -> place/bench; place/bench/NAME -> ../shared/NAME: the file is place/shared/NAME.
        ASSERT_TRUE(QDir().mkpath(Root + "place/bench/TEMP") && QDir().mkpath(Root + "place/shared"));
        PlantLink("place/bench", Root + "bench");
        D = Root + "bench/";
        PlantLink(QStringLiteral("../").repeated(File.count('/') + 1) + "shared/" + Base, Root + "place/bench/" + File);
        Target = Root + "place/shared/" + Base;
        TextLeads = Root + "shared/" + Base;
        PutOld(Target, 0644);
      } else {
        // NAME -> sub/../target-NAME, sub -> real/deep: the file is real/target-NAME.
        const QString F = QFileInfo(Root + File).path() + '/';
        ASSERT_TRUE(QDir().mkpath(F + "real/deep"));
        PlantLink("real/deep", F + "sub");
        PlantLink("sub/../target-" + Base, F + Base);
        Target = F + "real/target-" + Base;
        TextLeads = F + "target-" + Base;
        if (L == ThroughLinkedFolder) PutOld(Target, 0644);
      }
      const QString Report = SaveIn(W, D);
      EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
      ExpectSaved(W, ReadAll(D + File), Whole);
      EXPECT_EQ(ReadAll(Target), ReadAll(D + File));
      EXPECT_TRUE(IsLink(D + File));
      EXPECT_FALSE(QFileInfo::exists(TextLeads));
      if (W.Fallback) { EXPECT_FALSE(QFileInfo::exists(D + W.Fallback)); }
    }
  });
}

// A name the system would not open for writing is refused for the system's reason (the
// test asks the kernel first), and nothing is made or changed: a name that ends in '/',
// its own or a link's, names a folder whatever is there; a name longer than a path may be
// is too long even where its `..` make it short.
TEST_F(FileWritersTest, ANameTheSystemRefusesIsRefusedForItsReason) {
  const struct {
    const char* Name;
    QString Saved;      // the name saved, in the case's folder
    const char* Link;   // the text of a link LuADC.cfg, if any
  } Cases[] = {
      {"a file's name and a slash", "real.cfg/", nullptr},
      {"a name not there and a slash", "new.cfg/", nullptr},
      {"a link to a file's name and a slash", "LuADC.cfg", "real.cfg/"},
      {"a link to a name not there and a slash", "LuADC.cfg", "new.cfg/"},
      {"a name longer than a path may be", QStringLiteral("TEMP/../").repeated(PATH_MAX / 8) + "real.cfg", nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString D = NewFolder();
    PutOld(D + "real.cfg", 0644);
    if (C.Link) PlantLink(QString::fromLatin1(C.Link), D + "LuADC.cfg");
    const QStringList Before = Listing(D);
    const QByteArray Name = QFile::encodeName(D + C.Saved);
    const int Fd = open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_EQ(Fd, -1) << "the system opened " << Name.toStdString();
    const QString Reason = QString::fromLocal8Bit(strerror(errno));
    const QString Report = Thrown([&] { SaveSettingsFile(D + C.Saved); });
    EXPECT_TRUE(Report.endsWith(": " + Reason)) << Report.toStdString() << " / " << Reason.toStdString();
    EXPECT_EQ(Shown(Listing(D)), Shown(Before));
    EXPECT_EQ(ReadAll(D + "real.cfg"), Old);
  }
}

// debugfs mounted at Folder, for a test: its folder "tracing" is mounted on demand
// (tracefs), as an automounted network share is, when a walk goes through it. Both go
// again with it; Why says why there is none.
struct MountedOnDemand {
  explicit MountedOnDemand(const QString& Folder) : Path(QFile::encodeName(Folder)) {
    if (mkdir(Path.constData(), 0755) != 0 || mount("none", Path.constData(), "debugfs", 0, nullptr) != 0) {
      Why = QStringLiteral("mounting debugfs (it mounts tracefs on demand): %1").arg(QString::fromLocal8Bit(strerror(errno)));
      return;
    }
    Mounted = true;
    if (!QFileInfo(QFile::decodeName(Path) + "/tracing").isDir()) Why = QStringLiteral("debugfs has no tracing folder");
  }
  ~MountedOnDemand() {
    if (!Mounted) return;
    umount2((Path + "/tracing").constData(), MNT_DETACH);
    umount2(Path.constData(), MNT_DETACH);
  }
  MountedOnDemand(const MountedOnDemand&) = delete;
  MountedOnDemand& operator=(const MountedOnDemand&) = delete;
  QByteArray Path;
  bool Mounted = false;
  QString Why;
};

// A save through a folder mounted on demand (an automounted network share) mounts it, as
// any program's open of that name does, and writes the file there: the program folder is
// reached through debugfs's "tracing" folder and `..` back out of it.
TEST_F(FileWritersTest, EveryWriterWritesThroughAFolderMountedOnDemand) {
  {
    const MountedOnDemand Probe(dir.filePath("probe-mount"));
    if (!Probe.Why.isEmpty()) GTEST_SKIP() << Probe.Why.toStdString();
  }
  ForEveryWriter([&](const Writer& W, const QByteArray& Whole) {
    const QString Root = NewFolder();
    const MountedOnDemand Mount(Root + "dbg");
    ASSERT_TRUE(Mount.Why.isEmpty()) << Mount.Why.toStdString();
    const QString Report = SaveIn(W, Root + "dbg/tracing/instances/../../../");
    EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
    ExpectSaved(W, ReadAll(Root + W.File), Whole);
  });
}

// In a folder every user may write to with the sticky bit set (as /tmp), another user's
// link is not followed and another user's file is not written, whatever the kernel's own
// guards (fs.protected_symlinks, fs.protected_regular) are set to: the save is refused and
// says why, and nothing changes. A link of the saver's own or of the folder's owner is
// followed as anywhere else. The folder is root's; "another user" is uid 1234.
TEST_F(FileWritersTest, ASharedFolderKeepsOtherUsersLinksAndFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to have the files of two other users";
  struct Case {
    const char* Name;
    bool AsNobody;     // the saver: nobody, else root
    uid_t LinkOwner;   // of the link the file's name is (or, PlantedFolder, the program folder)
    bool PlantedFile;  // the name is another user's file itself, not a link
    bool PlantedFolder;
    bool Refused;
  };
  const Case Cases[] = {
      {"root, another user's link", false, OtherUser, false, false, true},
      {"root, another user's file", false, 0, true, false, true},
      {"root, another user's link for the program folder", false, OtherUser, false, true, true},
      {"root, its own link", false, 0, false, false, false},
      {"nobody, another user's link", true, OtherUser, false, false, true},
      {"nobody, its own link", true, ChildUser(), false, false, false},
      {"nobody, the folder owner's link", true, 0, false, false, false},
  };
  ForEveryWriter([&](const Writer& W, const QByteArray& Whole) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.Name);
      // Every writer takes the same walk, as root's saves show; a second user's, in a child
      // process each, for the settings and the export.
      if (C.AsNobody && W.Name != std::string("settings") && W.Name != std::string("spreadsheet export")) continue;
      const QString Root = NewFolder();
      // The saver's own private file, where a planted link leads.
      const QString Private = Root + "private/";
      ASSERT_TRUE(QDir().mkpath(Private));
      const QString Secret = Private + "secret.conf";
      PutOld(Secret, 0600);
      const uid_t Saver = C.AsNobody ? ChildUser() : 0;
      ASSERT_EQ(chown(QFile::encodeName(Private).constData(), Saver, Saver), 0);
      ASSERT_EQ(chown(QFile::encodeName(Secret).constData(), Saver, Saver), 0);
      chmod(QFile::encodeName(Private).constData(), 0700);
      // The shared folder: the program folder, or a link to one (PlantedFolder).
      const QString Shared = Root + "shared/";
      ASSERT_TRUE(QDir().mkpath(Shared + "TEMP"));
      QString D = Shared;
      const QString Name = Shared + W.File;
      if (C.PlantedFolder) {
        ASSERT_TRUE(QDir().mkpath(Private + "bench/TEMP"));
        PlantLink(Private + "bench", Shared + "bench", C.LinkOwner, C.LinkOwner);
        D = Shared + "bench/";
        chmod(QFile::encodeName(Shared).constData(), 01777);
      } else {
        chmod(QFile::encodeName(Shared).constData(), 0777);
        chmod(QFile::encodeName(Shared + "TEMP").constData(), 0777);
        chmod(QFile::encodeName(QFileInfo(Name).path()).constData(), 01777);
        if (C.PlantedFile) PutOld(Name, 0666, true);
        else PlantLink(Secret, Name, C.LinkOwner, C.LinkOwner);
      }
      const QString Report = C.AsNobody ? QString::fromUtf8(InChild({}, [&] { return SaveIn(W, D).toUtf8(); }))
                                        : SaveIn(W, D);
      const QString Planted = C.PlantedFile ? Name : Secret;
      const bool FallsBack = W.Fallback && C.Refused && !C.PlantedFolder;  // the run's results go to the other name
      if (!C.Refused || FallsBack) {
        EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
      } else {
        EXPECT_TRUE(Report.contains("belongs to another user")) << Report.toStdString();
      }
      if (C.Refused) {
        EXPECT_EQ(ReadAll(Planted), Old);
        const struct stat St = StatOf(Planted);
        EXPECT_EQ(St.st_uid, C.PlantedFile ? OtherUser : Saver);
        EXPECT_EQ(St.st_mode & 07777, C.PlantedFile ? 0666u : 0600u);
        if (FallsBack) ExpectSaved(W, ReadAll(QFileInfo(Name).path() + '/' + W.Fallback), Whole);
      } else {
        ExpectSaved(W, ReadAll(Secret), Whole);
      }
      if (!C.PlantedFile && !C.PlantedFolder) { EXPECT_TRUE(IsLink(Name)); }
      if (C.PlantedFolder) {
        EXPECT_EQ(Shown(Listing(Private + "bench")), "TEMP");
        EXPECT_EQ(Shown(Listing(Private + "bench/TEMP")), "");
      }
    }
  });
}

// In a shared folder another user can give a file of hers the name of a temporary that a
// killed save left (here, her own killed save's): a save removes only the saver's own.
TEST_F(FileWritersTest, ALeftoverCountsOnlyIfItIsTheSaversOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a second user";
  const QString D = NewFolder();
  chmod(QFile::encodeName(D).constData(), 01777);
  const QString Cfg = D + "LuADC.cfg";
  const auto Temporaries = [&D] { return Listing(D).filter("LuADC.cfg.lusave-"); };
  const auto KilledSave = [&](bool AsNobody) {
    return InChild({.KeepRoot = !AsNobody, .KilledAtFlush = true}, [&] {
      SaveSettingsFile(Cfg);
      return QByteArray("not killed");
    });
  };
  EXPECT_EQ(KilledSave(true), "\nthe child did not end normally");
  const QStringList Hers = Temporaries();
  ASSERT_EQ(Hers.size(), 1);
  EXPECT_EQ(StatOf(D + Hers[0]).st_uid, ChildUser());
  EXPECT_EQ(KilledSave(false), "\nthe child did not end normally");
  ASSERT_EQ(Temporaries().size(), 2);

  SaveSettingsFile(Cfg);
  EXPECT_EQ(Shown(Temporaries()), Shown(Hers));
  EXPECT_TRUE(QFileInfo(Cfg).size() > 0);
}

// A name as long as the folder takes (250 bytes: 82 characters of three bytes each, and
// ".cfg"), new or replaced, is saved through a temporary whose name is cut to fit at a
// whole character; a killed save's leftover of it goes at the next save.
TEST_F(FileWritersTest, ANameAsLongAsTheFolderTakesIsSaved) {
  const QString Name = QString(82, QChar(0x6E2C)) + ".cfg";
  ASSERT_EQ(QFile::encodeName(Name).size(), 250);
  const auto Messages = [this](const std::function<void()>& Save) {
    ui.Messages.clear();
    Save();
    return Reported(ui);
  };
  const std::vector<std::pair<const char*, std::function<QString(const QString&)>>> Saves = {
      {"settings", [](const QString& P) { return Thrown([&] { SaveSettingsFile(P); }); }},
      {"switch-test set-up", [](const QString& P) { return Thrown([&] { WeightCAL->SaveConfig(P); }); }},
      {"RAM snapshot", [&](const QString& P) { return Messages([&] { Lu_RAM->SaveRamFile(P); }); }},
      {"ENOB CSV", [&](const QString& P) { return Messages([&] { AnxADC->SAVECOM(P); }); }},
      {"full sample file", [](const QString& P) { return Thrown([&] { SaveFullFile(*TMP, P, true); }); }},
      {"spreadsheet export", &Export},
  };
  for (const auto& [What, Save] : Saves) {
    SCOPED_TRACE(What);
    const QString D = NewFolder();
    EXPECT_EQ(Save(D + Name).toStdString(), "");
    EXPECT_GT(QFileInfo(D + Name).size(), 0);
    EXPECT_EQ(Shown(Listing(D)), Shown({"TEMP", Name}));
    const ino_t First = StatOf(D + Name).st_ino;
    EXPECT_EQ(Save(D + Name).toStdString(), "");
    EXPECT_NE(StatOf(D + Name).st_ino, First);  // replaced whole, not rewritten in place
    EXPECT_EQ(Shown(Listing(D)), Shown({"TEMP", Name}));
  }
  const QString D = NewFolder();
  EXPECT_EQ(InChild({.KeepRoot = true, .KilledAtFlush = true}, [&] {
              SaveSettingsFile(D + Name);
              return QByteArray("not killed");
            }),
            "\nthe child did not end normally");
  const QStringList Left = Listing(D);
  ASSERT_EQ(Left.size(), 2) << Shown(Left);
  EXPECT_TRUE(Left[1].contains(".lusave-")) << Shown(Left);
  EXPECT_EQ(QFile::decodeName(QFile::encodeName(Left[1])), Left[1]);  // whole characters only
  EXPECT_EQ(Thrown([&] { SaveSettingsFile(D + Name); }).toStdString(), "");
  EXPECT_EQ(Shown(Listing(D)), Shown({"TEMP", Name}));
}

// What a write to a file clears (the set-ID bits, a file capability) and the save cannot
// give back is named in its report; the new contents stay. A capability the system
// refuses to set (a user without the right to set one), and a set-group-ID bit of a group
// the user is not in (so the file cannot be given its group either, and is rewritten in place).
TEST_F(FileWritersTest, ASaveNamesWhatTheFileLost) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file a capability and to run a second user";
  const QString D = NewFolder();
  chmod(QFile::encodeName(D).constData(), 0777);
  const QString Cfg = D + "LuADC.cfg";
  const auto Save = [&](const ChildSetting& Setting) {
    return QString::fromUtf8(InChild(Setting, [&] { return Thrown([&] { SaveSettingsFile(Cfg); }).toUtf8(); }));
  };
  SaveSettingsFile(Cfg);
  const QByteArray Whole = ReadAll(Cfg);

  PutOld(Cfg, 0755);
  const QByteArray Path = QFile::encodeName(Cfg);
  ASSERT_EQ(setxattr(Path.constData(), "security.capability", Capability.constData(), Capability.size(), 0), 0)
      << strerror(errno);
  QString Report = Save({.KeepRoot = true, .AttributesRefused = true});
  EXPECT_TRUE(Report.contains("file capability")) << Report.toStdString();
  EXPECT_EQ(ReadAll(Cfg), Whole);

  PutOld(Cfg, 0644);
  ASSERT_EQ(chown(Path.constData(), ChildUser(), 0), 0);
  ASSERT_EQ(chmod(Path.constData(), 02755), 0);
  Report = Save({});
  EXPECT_TRUE(Report.contains("set-group-ID")) << Report.toStdString();
  EXPECT_EQ(ReadAll(Cfg), Whole);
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

// The runtime folder for a test, as $XDG_RUNTIME_DIR (or the cache folder, as
// $XDG_CACHE_HOME), and back: the program's own folder for the export's work folders is
// Lu2957HID in it.
struct RuntimeFolder {
  explicit RuntimeFolder(const char* Variable = "XDG_RUNTIME_DIR") : Variable(Variable), Saved(qgetenv(Variable)) {
    qputenv(Variable, QFile::encodeName(Dir.path()));
  }
  ~RuntimeFolder() {
    qputenv(Variable, Saved);
    if (Saved.isNull()) qunsetenv(Variable);
  }
  QString Work() const { return Dir.filePath(QStringLiteral("Lu2957HID")); }
  QStringList Folders() const { return Listing(Work()); }
  QTemporaryDir Dir;
  const char* Variable;
  QByteArray Saved;
};

// A start, as the program makes it.
void Start() {
  PrepareProcess();
  signal(SIGXFSZ, SIG_DFL);
}

// A spreadsheet export killed midway leaves its work folder in the program's own folder
// (0700, the user's); the next start or export removes it, and only what the program can
// tell it made and no export is using: the user's entries of like names there, a copy of a
// work folder, the user's folders of the old names in the temporary folder, another user's
// leftover and a live export's in another program stay.
TEST_F(FileWritersTest, AWorkFolderAKilledExportLeftGoesAtTheNextStartOrExport) {
  const RuntimeFolder Run;  // first: not in the test's temporary folder
  const TemporaryFolder Tmp;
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
  const QStringList Left = Run.Folders();
  ASSERT_EQ(Left.size(), 1);
  EXPECT_TRUE(Left[0].startsWith("xlsx-")) << Left[0].toStdString();
  const struct stat Home = StatOf(Run.Work());
  EXPECT_EQ(Home.st_mode & 07777, 0700u);
  EXPECT_EQ(Home.st_uid, geteuid());
  EXPECT_TRUE(Tmp.Folders().isEmpty()) << Shown(Tmp.Folders());

  // The user's own entries of like names, each with a file in it; a copy of the killed
  // export's folder under a name of the same shape; the user's folders in the temporary
  // folder with the names older versions gave work folders, one with the mark they wrote.
  const QStringList Own = {"xlsx-backup", "xlsx-2024Q1", "xlsx-mydata", "XLSX-Report", "xlsx-0123456789abcdef"};
  const QDir W(Run.Work());
  for (const QString& Name : Own) {
    ASSERT_TRUE(W.mkdir(Name));
    PutOld(W.filePath(Name + "/results.xlsx"), 0644);
  }
  QString Copy = Left[0];
  Copy[Copy.size() - 1] = Copy.endsWith('0') ? '1' : '0';
  ASSERT_TRUE(RunTool("cp", {"-a", W.filePath(Left[0]), W.filePath(Copy)}));
  const QDir T(Tmp.Dir.path());
  for (const QString Name : {"Lu2957HID-xlsx-backup", "Lu2957HID-xlsx-kept"}) {
    ASSERT_TRUE(T.mkdir(Name));
    PutOld(T.filePath(Name + "/results.xlsx"), 0644);
  }
  PutOld(T.filePath("Lu2957HID-xlsx-kept/.Lu2957HID-export-work"), 0600, false,
         "Lu2957HID export work folder " + QByteArray::number(quint64(StatOf(T.filePath("Lu2957HID-xlsx-kept")).st_ino)) +
             "\n");
  const QStringList InTmp = Tmp.Folders();
  QStringList Expected = Own + QStringList{Copy};
  Expected.sort();
  QStringList NobodysLeft;
  if (geteuid() == 0) {
    // Another user's killed export, in that user's own folder.
    EXPECT_EQ(KilledExport(true), "\nthe child did not end normally");
    NobodysLeft = Listing(QFile::decodeName(ChildRuntime) + "/Lu2957HID");
    EXPECT_EQ(NobodysLeft.size(), 1) << Shown(NobodysLeft);
  }

  Start();
  EXPECT_EQ(Shown(Run.Folders()), Shown(Expected));
  EXPECT_EQ(Shown(Tmp.Folders()), Shown(InTmp));
  if (geteuid() == 0) {
    EXPECT_EQ(Shown(Listing(QFile::decodeName(ChildRuntime) + "/Lu2957HID")), Shown(NobodysLeft));
  }

  // Another program's export, held still once its workbook is made: its folder is live,
  // and a start meanwhile leaves it.
  Child Live = StartChild({.KeepRoot = true, .StoppedAtFlush = true}, [&] {
    const QString Error = Export(Sheet);
    return Error.isEmpty() ? QByteArray("exported") : Error.toUtf8();
  });
  ASSERT_TRUE(Stopped(Live));
  const QStringList Held = Run.Folders();
  ASSERT_EQ(Held.size(), Expected.size() + 1);
  Start();
  EXPECT_EQ(Shown(Run.Folders()), Shown(Held));
  kill(Live.Pid, SIGCONT);
  EXPECT_EQ(Finish(Live).toStdString(), "exported");
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
  EXPECT_EQ(Shown(Run.Folders()), Shown(Expected));

  EXPECT_EQ(KilledExport(), "\nthe child did not end normally");
  ASSERT_EQ(Run.Folders().size(), Expected.size() + 1);
  QFile::remove(Sheet);
  EXPECT_EQ(Export(Sheet), "");  // the next export
  EXPECT_EQ(Shown(Run.Folders()), Shown(Expected));
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
  for (const QString& Name : Own) EXPECT_EQ(ReadAll(W.filePath(Name + "/results.xlsx")), Old) << Name.toStdString();
  EXPECT_EQ(Shown(Tmp.Folders()), Shown(InTmp));
  EXPECT_EQ(ReadAll(T.filePath("Lu2957HID-xlsx-kept/results.xlsx")), Old);
}

// Every folder below Root, as paths.
QStringList FoldersBelow(const QString& Root) {
  QStringList Found;
  QDirIterator It(Root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (It.hasNext()) Found << It.next();
  return Found;
}

// A user copies a killed export's work folder away (cp -a) and adds a file to it; a start
// removes the leftover; the user restores the copy into the temporary folder, where ext4
// gives it the leftover's freed inode at once. The next start leaves it: no folder of the
// user's is ever among the program's work folders.
TEST_F(FileWritersTest, AWorkFolderTheUserRestoredStays) {
  const RuntimeFolder Run;  // first: not in the test's temporary folder
  const TemporaryFolder Tmp;
  const QString Sheet = NewFolder() + "sheet.xlsx";
  const QStringList Before = FoldersBelow(Tmp.Dir.path()) + FoldersBelow(Run.Dir.path());
  EXPECT_EQ(InChild({.KeepRoot = true, .KilledAtFlush = true}, [&] {
              Export(Sheet);
              return QByteArray("not killed");
            }),
            "\nthe child did not end normally");
  QStringList Left;
  for (const QString& F : FoldersBelow(Tmp.Dir.path()) + FoldersBelow(Run.Dir.path()))
    if (!Before.contains(F) && QFileInfo(F).fileName().contains("xlsx-")) Left << F;
  ASSERT_EQ(Left.size(), 1) << Shown(Left);
  const ino_t LeftInode = StatOf(Left[0]).st_ino;

  const QString Backup = dir.filePath("backup");
  ASSERT_TRUE(RunTool("cp", {"-a", Left[0], Backup}));
  PutOld(Backup + "/notes.txt", 0644, false, "my notes\n");
  Start();
  EXPECT_FALSE(QFileInfo::exists(Left[0]));
  const QString Restored = Tmp.Dir.filePath("Lu2957HID-xlsx-restor");
  ASSERT_TRUE(RunTool("cp", {"-a", Backup, Restored}));
  SCOPED_TRACE(StatOf(Restored).st_ino == LeftInode ? "the restored folder took the leftover's inode"
                                                    : "the file system gave the restored folder another inode");
  Start();
  EXPECT_EQ(ReadAll(Restored + "/notes.txt"), "my notes\n");
}

// $XDG_RUNTIME_DIR counts only where it names a folder that is there and is the user's own
// (a shell that became root with su keeps the user's; one that is gone is never made): the
// export then works in the cache folder, and makes nothing where that variable leads.
TEST_F(FileWritersTest, AnExportMakesNothingInARuntimeFolderNotTheUsers) {
  const RuntimeFolder Run;  // puts $XDG_RUNTIME_DIR back after
  const RuntimeFolder Cache("XDG_CACHE_HOME");
  const QString Sheet = NewFolder() + "sheet.xlsx";
  const QString Others = dir.filePath("others-runtime");
  ASSERT_EQ(mkdir(QFile::encodeName(Others).constData(), 0700), 0);
  const bool AsRoot = geteuid() == 0;
  if (AsRoot) { ASSERT_EQ(chown(QFile::encodeName(Others).constData(), OtherUser, OtherGroup), 0); }
  const QString Gone = dir.filePath("gone");
  const struct {
    const char* Name;
    QString Runtime;
  } Cases[] = {{"another user's runtime folder", Others}, {"a runtime folder that is gone", Gone + "/run/user/4242"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Runtime == Others && !AsRoot) continue;  // only root has another user's folder here
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(C.Runtime));
    QFile::remove(Sheet);
    EXPECT_EQ(Export(Sheet).toStdString(), "");
    EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
    EXPECT_EQ(Shown(Listing(Others)), "");
    EXPECT_FALSE(QFileInfo::exists(Gone));
    EXPECT_EQ(StatOf(Cache.Work()).st_mode & 07777, 0700u);
    EXPECT_EQ(Shown(Cache.Folders()), "");
  }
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

// A program starting (its clean-up of the program's own folder) while another one's export has
// made its work folder but not yet locked it: the export goes on, and nothing stays.
TEST_F(FileWritersTest, AProgramStartingDuringAnotherOnesExportLeavesItsWorkFolder) {
  const RuntimeFolder Run;
  ASSERT_EQ(mkdir(QFile::encodeName(Run.Work()).constData(), 0700), 0);
  const QString Sheet = NewFolder() + "sheet.xlsx";
  OpenHold Hold(Run.Work());
  if (!Hold.Why().isEmpty()) GTEST_SKIP() << Hold.Why().toStdString();
  Child Exporter = StartChild({.KeepRoot = true}, [&] {
    close(Hold.Fd());
    const QString Error = Export(Sheet);
    return Error.isEmpty() ? QByteArray("exported") : Error.toUtf8();
  });
  Child Starter;
  EXPECT_TRUE(Hold.Serve(Exporter, "xlsx-", [&] {
    return StartChild({.KeepRoot = true}, [&] {
      close(Hold.Fd());
      return QByteArray("started");  // the start's clean-up has run
    });
  }, Starter));
  EXPECT_EQ(Finish(Starter).toStdString(), "started");
  EXPECT_EQ(Finish(Exporter).toStdString(), "exported");
  EXPECT_TRUE(WholeZip(ReadAll(Sheet)));
  EXPECT_EQ(Shown(Run.Folders()), "");
}

}  // namespace
