#include "app/ProgramBlock.h"

#include <QApplication>
#include <exception>
#include <initializer_list>

#include "app/StepTableCommands.h"
#include "app/WindowSettings.h"
#include "links/Board.h"
#include "links/LinkHooks.h"
#include "links/TLu_BASE.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "measurement/CaptureData.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "platform/ComPort.h"
#include "platform/FocusRing.h"
#include "platform/TextFile.h"
#include "platform/Ui.h"
#include "platform/XlsxExport.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TMainPanel.h"
#include "workbench/TOPForm.h"

namespace {

template <typename T, typename... A>
void Create(T*& Form, A&&... Args) {
  Form = new T(std::forward<A>(Args)...);
  AppForms().push_back(Form);
}

template <typename T>
void Destroy(T*& Form) {
  delete Form;
  Form = nullptr;
}

// The hooks the options window's creation may already run (it may load a chip description):
// the main window exists then, the views not yet.
void WireHooks() {
  LinkHooks& h = Hooks();
  h.StatusText = [](int Panel, const QString& Text) { MainPanel->SetStatusText(Panel, Text); };
  h.RefreshViews = [] {
    if (Lu_RAM) Lu_RAM->RAMDataUpdate(false);
    if (Lu_Reg2) Lu_Reg2->RegDataUpdate(false);
    if (ADCForm) ADCForm->DataUpdate();
    if (OPForm) OPForm->DataUpdate();
    if (CMPForm) CMPForm->DataUpdate();
  };
  // The windows a chip description changes; the measurement windows take nothing from it.
  h.ApplyChipModel = [] {
    MainPanel->ApplyChipModel();
    if (Option) Option->ApplyChipModel();
    if (Lu_RAM) Lu_RAM->ApplyChipModel();
    if (Lu_Reg2) Lu_Reg2->ApplyChipModel();
    if (ADCForm) ADCForm->ApplyChipModel();
    if (OPForm) OPForm->ApplyChipModel();
    if (CMPForm) CMPForm->ApplyChipModel();
  };
}

// What the windows tell each other, now that all of them exist.
void WireWindows() {
  // The hooks that only the event loop runs ("USB Scan", the command layer's timer).
  LinkHooks& h = Hooks();
  h.USBClient = [] { MainPanel->USBClient(); };
  h.ShowAdcReading = [](const QString& Text) { ADCForm->ShowReading(Text); };
  h.LiveChartRedraw = [] { AnxADC->LiveChartRedraw(); };
  // The command layer records preset writes by the ENOB window's function list.
  Lu_UP->SetPresetFunction(AnxADC->ComFunIndex());
  QObject::connect(AnxADC, &TAnxADC::ComFunChosen, Lu_UP, &TLu_UP::SetPresetFunction);

  // The captures' state: the gauge, and the ADC window's continuous reading, which a
  // capture ends.
  for (PolledCapture* C : std::initializer_list<PolledCapture*>{&AnxADC->Capture(), &AnxADC->TwoChannel()}) {
    QObject::connect(C, &PolledCapture::Started, MainPanel, [] {
      MainPanel->ShowProgress(0);
      ADCForm->ContinuousReadingEnded();
    });
    QObject::connect(C, &PolledCapture::Progress, MainPanel, &TMainPanel::ShowProgress);
    QObject::connect(C, &PolledCapture::Finished, MainPanel, &TMainPanel::HideProgress);
  }
  QObject::connect(AnxADC, &TAnxADC::StatusText, MainPanel, &TMainPanel::SetStatusText);
  QObject::connect(AnxADC, &TAnxADC::ButtonCaptureRunning, MainPanel, &TMainPanel::LockMenusForCapture);
  QObject::connect(AnxADC, &TAnxADC::AdcRegistersRead, ADCForm, &TADCForm::DataUpdate);
  QObject::connect(AnxADC, &TAnxADC::ScaleChosen, WeightCAL, &TWeightCAL::ShowScale);
  // A running sweep keeps the step tables as they are, and no modal window holds it up.
  QObject::connect(TMP, &TTMP::RunTablesLocked, MainPanel, &TMainPanel::LockMenusForRun);
  QObject::connect(TMP, &TTMP::StatusText, MainPanel, &TMainPanel::SetStatusText);
  QObject::connect(MainPanel, &TMainPanel::ContinuousReadRequested, TMP, &TTMP::StartResultRefresh);

  TMainPanel::WindowCommands& Commands = MainPanel->Commands;
  Commands.LoadSettings = LoadSettingsFile;
  Commands.SaveSettings = SaveSettingsFile;
  Commands.LoadSetup = [](const QString& FileName) { WeightCAL->LoadConfig(FileName); };
  Commands.SaveFluke = SaveFlukeTable;
  Commands.SaveReg = SaveRegTables;
  Commands.SavePower = SavePowerTable;
  Commands.DownloadFluke = DownloadFlukeTable;
  Commands.DownloadReg = DownloadRegTables;
  Commands.DownloadPower = DownloadPowerTable;
  MainPanel->WriteSetupAtClose = [](const QString& FileName) { WeightCAL->SaveConfig(FileName); };
}

}  // namespace

void PrepareProcess() {
  KeepRunningPastFileSizeLimit();
  RemoveStaleXlsxWork();
}

void CreateForms(const QString& AppDir) {
  ::AppDir = AppDir;
  UseVisibleFocus();  // before any window: every control is drawn with it
  ComPort::SetAppDir(AppDir);  // ComPorts.cfg lives beside the program
  // A line of it that cannot be used is shown to the person choosing a port, once.
  ComPort::SetProblemReporter([](const QString& Text) {
    TheUi().Message(MainPanel, QStringLiteral("ComPorts.cfg"), Text, BlockingUi::Icon::Warning);
  });
  AppForms().clear();
  // The main window first: its creation sets the folder and the board record that the
  // others rely on. The rest in their fixed order.
  Create(MainPanel);
  Create(Lu_BASE);
  Create(Lu_UP);
  WireHooks();  // the options window's creation may already load a chip description
  Create(Option, ::AppDir);
  Create(Lu_RAM);
  Create(Lu_Reg2);
  Create(ADCForm, Lu_UP->Link());
  Create(OPForm);
  Create(CMPForm);
  Create(LuPopSelHex);
  Create(AnxADC, Lu_UP->Link());
  Create(WeightCAL);
  Create(FLUKE);
  Create(FPower);
  Create(TMP, *AnxADC, *FLUKE, *FPower);
  WireWindows();

  MainPanel->RegisterChild(Lu_RAM, 1);
  MainPanel->RegisterChild(Lu_Reg2, 2);
  MainPanel->RegisterChild(ADCForm, 3);
  MainPanel->RegisterChild(OPForm, 4);
  MainPanel->RegisterChild(CMPForm, 5);
  MainPanel->RegisterChild(Option, 6);
  MainPanel->RegisterChild(AnxADC, 7);
  MainPanel->RegisterChild(TMP, 8);
  MainPanel->RegisterChild(FLUKE, 9);
  MainPanel->RegisterChild(FPower, 11);
  MainPanel->RegisterChild(WeightCAL, 13);
}

void ActivateForms() {
  MainPanel->FormActivate();
  if (SamplePoints < 256 || SamplePoints > 65536) SamplePoints = 256;
}

void DestroyForms() {
  Hooks() = LinkHooks{};
  Destroy(TMP);
  Destroy(FPower);
  Destroy(FLUKE);
  Destroy(WeightCAL);
  Destroy(AnxADC);
  Destroy(LuPopSelHex);
  Destroy(CMPForm);
  Destroy(OPForm);
  Destroy(ADCForm);
  Destroy(Lu_Reg2);
  Destroy(Lu_RAM);
  Destroy(Option);
  Destroy(Lu_UP);
  Destroy(Lu_BASE);
  Destroy(MainPanel);
  AppForms().clear();
  ComPort::SetProblemReporter(nullptr);
}

int RunProgram(const QString& AppDir) {
  CreateForms(AppDir);
  try {
    ActivateForms();
  } catch (const std::exception& e) {
    // Whatever else the start-up step throws ends the program before it shows.
    TheUi().Message(nullptr, QStringLiteral("LU2957 OKTAVIN HID V1.2"), QString::fromLocal8Bit(e.what()),
                    BlockingUi::Icon::Error);
    DestroyForms();
    return 1;
  }
  MainPanel->show();
  const int rc = QApplication::exec();
  DestroyForms();
  return rc;
}
