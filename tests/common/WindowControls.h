/*
 * Finds the controls of each window a test drives by object name, through ChildOf, which throws
 * when no child of that name and type exists. A renamed or retyped control therefore fails the
 * test under its name instead of leaving a null pointer. Each struct's constructor looks up all
 * its members at once, and FlukeList and PowerList do the same for a single grid. The structs only
 * hold pointers into the form, so they are usable only while that form lives.
 */
#pragma once
// The controls of the windows the tests drive, found as a person's tools find them: by their
// component names. The windows keep them to themselves; a missing one fails the test.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <array>

#include "tests/common/TestSupport.h"

// Member = the child of Form named Name.
template <typename T>
void FindControl(const QObject* Form, T*& Member, const QString& Name) {
  // findChild searches all descendants, not only direct children; a child with the right name but
  // another type does not match and counts as missing.
  Member = ChildOf<T>(Form, Name);
}

// The options window (links/TOption).
struct OptionControls {
  // A missing name throws out of the constructor, so a test never holds a half-filled struct; the
  // lookups are independent, so their order does not matter.
  explicit OptionControls(const QObject* Form) {
    FindControl(Form, CbSeluP, "CbSeluP");
    FindControl(Form, SelLPT, "SelLPT");
    FindControl(Form, TXCOM, "TXCOM");
    FindControl(Form, TXBaud, "TXBaud");
    FindControl(Form, TXParity, "TXParity");
    FindControl(Form, CLPT, "CLPT");
    FindControl(Form, Photo, "Photo");
    FindControl(Form, Label8, "Label8");
    FindControl(Form, FlukeCOM, "FlukeCOM");
    FindControl(Form, FlukeSelect, "FlukeSelect");
    FindControl(Form, Label13, "Label13");
    FindControl(Form, PowerCOM, "PowerCOM");
    FindControl(Form, PowerSelect, "PowerSelect");
    FindControl(Form, ChamberCOM, "ChamberCOM");
    FindControl(Form, ChamberSelect, "ChamberSelect");
    FindControl(Form, BtClose, "BtClose");
  }
  // Each member here is found under its own name, so a lookup string and its member read the same.
  QComboBox *CbSeluP, *SelLPT, *TXCOM, *TXBaud, *TXParity, *CLPT;
  QCheckBox* Photo;
  QLabel* Label8;
  QComboBox* FlukeCOM;
  QPushButton* FlukeSelect;
  QLabel* Label13;
  QComboBox* PowerCOM;
  QPushButton* PowerSelect;
  QComboBox* ChamberCOM;
  QPushButton *ChamberSelect, *BtClose;
};

// The ADC block window (workbench/TADCForm).
struct AdcFormControls {
  explicit AdcFormControls(const QObject* Form) {
    FindControl(Form, TXADCObit, "TXADCObit");
    FindControl(Form, TXADCOMD, "TXADCOMD");
    FindControl(Form, TXADC, "TXADC");
    FindControl(Form, BRDADC, "BRDADC");
    FindControl(Form, BADCRead, "BADCRead");
  }
  QComboBox *TXADCObit, *TXADCOMD;
  QLabel* TXADC;
  QPushButton *BRDADC, *BADCRead;
};

// The ENOB window (measurement/TAnxADC).
struct EnobControls {
  explicit EnobControls(const QObject* Form) {
    FindControl(Form, NPointIndex, "NPointIndex");
    FindControl(Form, TXScale, "TXScale");
    FindControl(Form, CMAVR, "CMAVR");
    FindControl(Form, TXENOB, "TXENOB");
    FindControl(Form, TXNFREE, "TXNFREE");
    FindControl(Form, TXOffset, "TXOffset");
    FindControl(Form, TXVPP, "TXVPP");
    FindControl(Form, TXNrms, "TXNrms");
    FindControl(Form, TXVRMS, "TXVRMS");
    FindControl(Form, CatchADC, "CatchADC");
    FindControl(Form, BADC, "BADC");
    FindControl(Form, SaveData, "SaveData");
    FindControl(Form, ShowChart, "ShowChart");
    FindControl(Form, EREFV, "EREFV");
    FindControl(Form, EGv, "EGv");
    FindControl(Form, ChTemper, "ChTemper");
    FindControl(Form, FastRead, "FastRead");
    FindControl(Form, MemoryF, "MemoryF");
    // ComFun is looked up like the others though hidden: findChild finds a widget whether it is
    // shown or not.
    FindControl(Form, ComFun, "ComFun");
  }
  QComboBox *NPointIndex, *TXScale, *CMAVR;
  QLabel *TXENOB, *TXNFREE, *TXOffset, *TXVPP, *TXNrms, *TXVRMS;
  QPushButton *CatchADC, *BADC, *SaveData, *ShowChart;
  QLineEdit *EREFV, *EGv;
  QCheckBox *ChTemper, *FastRead;
  QTableView* MemoryF;
  QComboBox* ComFun;  // hidden
};

// The sweep window (measurement/TTMP).
struct SweepControls {
  explicit SweepControls(const QObject* Form) {
    FindControl(Form, TMPGrid, "TMPGrid");
    FindControl(Form, RegChg, "RegChg");
    FindControl(Form, TMPData, "TMPData");
    FindControl(Form, ETempCount, "ETempCount");
    FindControl(Form, ETMPBG, "ETMPBG");
    FindControl(Form, ETMPScale, "ETMPScale");
    FindControl(Form, EModenum, "EModenum");
    FindControl(Form, Edit2, "Edit2");
    FindControl(Form, TMPCNTSET, "TMPCNTSET");
    FindControl(Form, LKENTER, "LKENTER");
    FindControl(Form, Button4, "Button4");
    FindControl(Form, Button2, "Button2");
    FindControl(Form, TBg, "TBg");
    FindControl(Form, TTest, "TTest");
    FindControl(Form, CADCBRY, "CADCBRY");
    FindControl(Form, CHFULL, "CHFULL");
    FindControl(Form, FkNOINT, "FkNOINT");
    FindControl(Form, LK330mV, "LK330mV");
    FindControl(Form, LK3V, "LK3V");
    // Timer1 is a QTimer, not a widget, but findChild matches any QObject, so the sweep's timer is
    // found the same way and a test can drive it directly.
    FindControl(Form, Timer1, "Timer1");
  }
  QTableWidget *TMPGrid, *RegChg, *TMPData;
  QLineEdit *ETempCount, *ETMPBG, *ETMPScale, *EModenum, *Edit2;
  QPushButton *TMPCNTSET, *LKENTER, *Button4, *Button2, *TBg, *TTest;
  QComboBox* CADCBRY;
  QCheckBox *CHFULL, *FkNOINT, *LK330mV, *LK3V;
  QTimer* Timer1;
};

// The switch-test window (measurement/TWeightCAL); a slot's controls end in its number 1..8.
struct SwitchTestControls {
  explicit SwitchTestControls(const QObject* Form) {
    // The index counts from 0 and the names from 1: n = 0 finds SwitCh1, PSwitchSet1 and PStep1.
    // SwitCh.size() gives the eight slots, and the other two arrays have the same size.
    for (size_t n = 0; n < SwitCh.size(); ++n) {
      const QString k = QString::number(n + 1);
      FindControl(Form, SwitCh[n], "SwitCh" + k);
      FindControl(Form, PSwitchSet[n], "PSwitchSet" + k);
      FindControl(Form, PStep[n], "PStep" + k);
    }
    FindControl(Form, EvStepLen, "EvStepLen");
    FindControl(Form, LoopStep, "LoopStep");
    FindControl(Form, ADShift, "ADShift");
    FindControl(Form, TXScale, "TXScale");
    FindControl(Form, SGDS, "SGDS");
    FindControl(Form, Timer1, "Timer1");
  }
  // Zero-initialised, yet each slot is filled, or the constructor throws before returning.
  std::array<QCheckBox*, 8> SwitCh{};
  std::array<QLabel*, 8> PSwitchSet{}, PStep{};
  QComboBox *EvStepLen, *LoopStep, *ADShift, *TXScale;
  QTableWidget* SGDS;
  QTimer* Timer1;
};

// The step lists' grids (measurement/TFLUKE, TFPower).
inline QTableWidget* FlukeList(const QObject* Form) { return ChildOf<QTableWidget>(Form, "FlukeGd"); }
// Like FlukeList, nothing is cached: each call searches the form again, so a test gets the grid
// that is there at that moment or fails on its name.
inline QTableWidget* PowerList(const QObject* Form) { return ChildOf<QTableWidget>(Form, "PowerGd"); }
