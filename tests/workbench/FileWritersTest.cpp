// Every file the program saves, with real refusals from the system: a child process with a
// small file-size limit (SIGXFSZ ignored) gets the same refusal as on a full disk, and a
// folder or file the child may not write (the child gives up root first) stands for a
// user's read-only folder. The old file must stay byte for byte, the failure must be
// reported with the system's reason, and nothing else may appear beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <functional>
#include <vector>

#include <signal.h>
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
#include "platform/XlsxExport.h"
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

QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The old file, writable or not.
void PutOld(const QString& Path, mode_t Mode) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Old) == Old.size());
  F.close();
  chmod(QFile::encodeName(Path).constData(), Mode);
}

QStringList Listing(const QString& Folder) {
  return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A whole zip ends with its end-of-central-directory record (no comment).
bool WholeZip(const QByteArray& Bytes) { return Bytes.size() > 22 && Bytes.mid(Bytes.size() - 22, 4) == "PK\x05\x06"; }

// Runs Body in a child process, as nobody when the tests run as root, and hands back what
// it returns.
QByteArray InChild(bool FileSizeLimit, const std::function<QByteArray()>& Body) {
  int Fd[2];
  if (pipe(Fd) != 0) return "pipe failed";
  const pid_t Child = fork();
  if (Child == 0) {
    close(Fd[0]);
    bool Ok = true;
    if (geteuid() == 0) {
      Ok = setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
      prctl(PR_SET_DUMPABLE, 1);
    }
    if (FileSizeLimit) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit Limit{SizeLimit, SizeLimit};
      Ok = Ok && setrlimit(RLIMIT_FSIZE, &Limit) == 0;
    }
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
  bool NamesSystemReason = true;       // the sheet's library words its own refusals
};

QString Reported(const ScriptedUi& Ui) {
  QString Text;
  for (const auto& M : Ui.Messages) Text += M.Text + '\n';
  return Text;
}

// The scenes every writer goes through.
struct Scene {
  const char* Name;
  bool ReadOnlyFolder, OldFile, ReadOnlyFile, Full;
  const char* Reason;  // empty: the save succeeds
};
const Scene Scenes[] = {
    {"full disk, old file", false, true, false, true, "File too large"},
    {"full disk, no file", false, false, false, true, "File too large"},
    {"read-only folder, writable file", true, true, false, false, ""},
    {"read-only folder, writable file, full disk", true, true, false, true, "File too large"},
    {"read-only folder, no file", true, false, false, false, "Permission denied"},
    {"read-only file", false, true, true, false, "Permission denied"},
};

class FileWritersTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Something in every table.
    for (int r = 1; r <= 5; ++r) {
      SetCell(FLUKE->FlukeGd, 1, r, QString::number(r));
      SetCell(FLUKE->FlukeGd, 2, r, QStringLiteral("OUT 100 mV ,0 Hz"));
      SetCell(FPower->PowerGd, 1, r, QString::number(r));
      SetCell(FPower->PowerGd, 2, r, QStringLiteral("VOLT 1.5"));
    }
    TMP->Modenum();
    for (int k = 1; k <= 3; ++k)
      for (int s = 0; s <= 3; ++s) SetCell(TMP->RegChg, k, s, QString::number(30 + k + s));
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
         [](const QString& D) { return Thrown([&] { SaveFullFile(*TMP, D + "TEMP/LuTMP-0.CSV"); }); }},
        {"spreadsheet export", "sheet.xlsx",
         [](const QString& D) {
           QString Error;
           WriteXlsxSheet(D + "sheet.xlsx", QString::fromLatin1(RamSheetName), RamExportCells(), Error);
           return Error;
         },
         {}, nullptr, false, false},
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
      const QString D = NewFolder();
      const QString Folder = QFileInfo(D + W.File).absolutePath();
      std::vector<QString> Files{D + W.File};
      for (const char* A : W.Also) Files.push_back(D + A);
      for (const QString& F : Files)
        if (S.OldFile) PutOld(F, S.ReadOnlyFile ? 0444 : 0666);
      chmod(QFile::encodeName(D).constData(), 0777);
      chmod(QFile::encodeName(D + "TEMP").constData(), 0777);
      chmod(QFile::encodeName(Folder).constData(), S.ReadOnlyFolder ? 0555 : 0777);
      const QStringList Before = Listing(Folder);

      AppDir = D;
      const QString Report = QString::fromUtf8(InChild(S.Full, [&] { return W.Save(D).toUtf8(); }));
      AppDir = SavedDir;
      chmod(QFile::encodeName(Folder).constData(), 0755);

      const bool FallsBack = W.Fallback && S.ReadOnlyFile;
      if (*S.Reason && !FallsBack) {
        // Refused: reported, the old file as it was, nothing beside it.
        EXPECT_FALSE(Report.isEmpty());
        if (W.NamesSystemReason) {
          EXPECT_TRUE(Report.contains(S.Reason)) << Report.toStdString();
          EXPECT_TRUE(Report.contains(QFileInfo(W.File).fileName()) || (W.Fallback && Report.contains(W.Fallback)))
              << Report.toStdString();
        }
        if (S.OldFile) {
          EXPECT_EQ(ReadAll(D + W.File), Old);
        }
        EXPECT_EQ(Listing(Folder), Before);
        continue;
      }
      EXPECT_TRUE(Report.isEmpty()) << Report.toStdString();
      const QString Written = D + (FallsBack ? W.Fallback : W.File);
      if (W.SameBytesEachTime) {
        EXPECT_EQ(ReadAll(Written), Whole);
      } else {
        EXPECT_TRUE(WholeZip(ReadAll(Written)));
      }
      if (FallsBack) { EXPECT_EQ(ReadAll(D + W.File), Old); }
    }
  }
  AppDir = SavedDir;
  MainPanel->RestoreWin1->SetFileBase(SavedBase);
}

}  // namespace
