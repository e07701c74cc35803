#include "app/ProgramBlock.h"

#include <QApplication>

#include "links/LinkHooks.h"
#include "links/TLu_BASE.h"
#include "links/TLu_UP.h"
#include "links/TOption.h"
#include "measurement/TAnxADC.h"
#include "measurement/TFLUKE.h"
#include "measurement/TFPower.h"
#include "measurement/TTMP.h"
#include "measurement/TWeightCAL.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLuPopSelHex.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TMainPanel.h"
#include "workbench/TOPForm.h"

void CreateForms(const QString& AppDir) {
  (void)AppDir;
  MainPanel = new TMainPanel;
  Lu_BASE = new TLu_BASE;
  Lu_UP = new TLu_UP;
  Option = new TOption;
  Lu_RAM = new TLu_RAM;
  Lu_Reg2 = new TLu_Reg2;
  ADCForm = new TADCForm;
  OPForm = new TOPForm;
  CMPForm = new TCMPForm;
  LuPopSelHex = new TLuPopSelHex;
  AnxADC = new TAnxADC;
  WeightCAL = new TWeightCAL;
  FLUKE = new TFLUKE;
  FPower = new TFPower;
  TMP = new TTMP;

  Hooks().StatusText = [](int Panel, const QString& Text) { MainPanel->SetStatusText(Panel, Text); };
}

template <typename T>
static void Destroy(T*& Form) {
  delete Form;
  Form = nullptr;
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
}

int RunProgram(const QString& AppDir) {
  CreateForms(AppDir);
  MainPanel->show();
  const int rc = QApplication::exec();
  DestroyForms();
  return rc;
}
