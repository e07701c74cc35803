// The refresh chain that follows every register write, with every view it repaints open
// (offscreen), and a whole "Load RAM Data", which runs that chain once per address.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/ProgramBlock.h"
#include "links/Board.h"
#include "links/LinkHooks.h"
#include "platform/Clock.h"
#include "platform/Ui.h"
#include "sim/SimBus.h"
#include "tests/common/ScriptedUi.h"
#include "workbench/RamFile.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TMainPanel.h"
#include "workbench/TOPForm.h"

namespace {

// The program with the shipped chip descriptions, its views shown.
class OpenProgram {
 public:
  OpenProgram() {
    bus_.SetClock(&clock_);
    SetClock(&clock_);
    SetBus(&bus_);
    SetUi(&ui_);
    const QDir Src(QStringLiteral(LU_SOURCE_DIR "/INCLUDE"));
    QDir(dir_.path()).mkpath(QStringLiteral("INCLUDE"));
    for (const QString& Name : Src.entryList(QDir::Files))
      QFile::copy(Src.filePath(Name), dir_.filePath(QStringLiteral("INCLUDE/") + Name));
    CreateForms(dir_.path() + QLatin1Char('/'));
    ActivateForms();
    MainPanel->resize(1600, 1000);
    MainPanel->show();
    MainPanel->ShowChild(Lu_RAM, 1, true);
    MainPanel->ShowChild(Lu_Reg2, 2, true);
    MainPanel->ShowChild(ADCForm, 3, true);
    MainPanel->ShowChild(OPForm, 4, true);
    MainPanel->ShowChild(CMPForm, 5, true);
    QApplication::processEvents();
  }
  ~OpenProgram() {
    DestroyForms();
    SetUi(nullptr);
    SetBus(nullptr);
    SetClock(nullptr);
  }
  QString FilePath(const QString& Name) const { return dir_.filePath(Name); }

 private:
  QTemporaryDir dir_;
  VirtualClock clock_;
  SimBus bus_;
  ScriptedUi ui_;
};

// One write's refresh: a register byte changes, the chain runs, the screen catches up.
void BM_RefreshChainEveryViewOpen(benchmark::State& State) {
  OpenProgram Program;
  uint8_t V = 0;
  for (auto _ : State) {
    SetImageByte(0x01, ++V);
    CallHook(Hooks().RefreshViews);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RefreshChainEveryViewOpen)->Unit(benchmark::kMicrosecond);

// "Load RAM Data" of a whole file: 512 refresh chains, then the screen catches up. Two
// files in turn, so that every load changes every byte.
void BM_LoadRamEveryViewOpen(benchmark::State& State) {
  OpenProgram Program;
  QStringList Files;
  for (int K = 0; K < 2; ++K) {
    RamMarks Marks;
    for (int A = 0; A < RamFileCount(); ++A) SetImageByte(A, static_cast<uint8_t>(A * 7 + K * 101));
    QString Error;
    Files << Program.FilePath(QStringLiteral("bench%1.ram").arg(K));
    WriteRamFile(Files.back(), Marks, Error);
  }
  int K = 0;
  for (auto _ : State) {
    Lu_RAM->LoadRamFile(Files[K++ % 2]);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_LoadRamEveryViewOpen)->Unit(benchmark::kMillisecond);

}  // namespace
