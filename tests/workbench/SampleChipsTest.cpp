// The shipped chip descriptions in the running program: each window shows what they give,
// the comparator, register pages 3 and 4 and RAM banks 2 to 4 included.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "links/LinkHooks.h"
#include "links/TOption.h"
#include "tests/common/WindowControls.h"
#include "tests/workbench/ProgramFixture.h"
#include "workbench/TADCForm.h"
#include "workbench/TCMPForm.h"
#include "workbench/TLu_RAM.h"
#include "workbench/TLu_Reg2.h"
#include "workbench/TOPForm.h"

namespace {

// Runs the whole program with the shipped chip descriptions beside it and reads the labels and
// lists of its windows.
class SampleChipsTest : public ProgramTest {
 protected:
  // Copies every file of the INCLUDE folder two levels above this source file into an INCLUDE
  // folder in the test's folder; a folder that cannot be made or any failed copy stops the test.
  void PrepareFolder() override {
    const QDir src(QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../INCLUDE"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("INCLUDE"));
    for (const QString& name : src.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(src.filePath(name), dir.filePath("INCLUDE/" + name)));
  }
  // The engineer picks chip Index in the options window; then the image holds Bytes.
  void Show(int Index, std::initializer_list<std::pair<int, uint8_t>> Bytes) {
    // Setting the index alone does not emit activated, so the signal is raised by hand to run what
    // a user's pick runs.
    OptionControls(Option).CbSeluP->setCurrentIndex(Index);
    emit OptionControls(Option).CbSeluP->activated(Index);
    // The bytes go in after the chip is chosen, and the refresh hook runs last so each window
    // redraws from the bytes just written.
    for (const auto& [addr, value] : Bytes) SetImageByte(addr, value);
    CallHook(Hooks().RefreshViews);
  }
  // A missing child is recorded as a failure without stopping the test, and the null is returned
  // to the caller.
  template <typename T = QLabel>
  static T* In(QWidget* Form, const char* Name) {
    T* w = Form->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(w, nullptr) << Name;
    return w;
  }
  static QString Text(QWidget* Form, const char* Name) {
    QLabel* l = In(Form, Name);
    // A missing label reads as an empty string, so the comparison fails instead of crashing.
    return l ? l->text() : QString();
  }
};

TEST_F(SampleChipsTest, TheAdcChipFillsTheAdcWindow) {
  Show(0, {{1, 0x25}});  // PGA 5, ADGN 0, OSR 1
  EXPECT_EQ(Text(ADCForm, "TXPGAGNS"), "x 32");
  EXPECT_EQ(Text(ADCForm, "TXOSR"), "ADC_CK = 80sps");
  EXPECT_EQ(Text(ADCForm, "TXADGNS"), "ADGN = 1");
}

TEST_F(SampleChipsTest, TheSpecialChipFillsTheOpAmpComparatorRegisterAndRamViews) {
  // OPSEL: ENVDDA on, VDDAX 1; CMPREF: CS1 on, CPVCS 2; CMPLAD: CPVRS 5.
  Show(1, {{0x21, 0x11}, {0x25, 0x90}, {0x26, 0x05}});

  // The names differ in case between the first page and the others; findChild matches them exactly
  // as written.
  for (const char* page : {"PPage1", "PPAGE2", "PPAGE3", "PPAGE4"})
    EXPECT_FALSE(In<QWidget>(Lu_Reg2, page)->isHidden()) << page;
  for (const char* bank : {"PBank0", "PBank1", "PBank2", "PBank3", "PBank4"})
    EXPECT_FALSE(In<QWidget>(Lu_RAM, bank)->isHidden()) << bank;

  EXPECT_EQ(Text(OPForm, "LAP0"), "VIN4");
  EXPECT_EQ(Text(OPForm, "LAI3"), "VIN3");
  EXPECT_EQ(Text(OPForm, "TXVDDAS"), "VDDA = 2.7 V");

  EXPECT_EQ(Text(CMPForm, "TXVDDAS"), "VDDA = 2.7 V");
  EXPECT_EQ(Text(CMPForm, "TXVDDAS1"), "VDDA = 2.7 V");
  EXPECT_EQ(Text(CMPForm, "LCPIH3"), "Float");
  EXPECT_EQ(Text(CMPForm, "PPMX"), "PT1MODE");
  EXPECT_EQ(Text(CMPForm, "PTCX"), "TRIS1X");
  EXPECT_EQ(Text(CMPForm, "PDAX"), "PT1DA");
  EXPECT_FALSE(In(CMPForm, "CS1down")->isHidden());
  EXPECT_TRUE(In(CMPForm, "CS2down")->isHidden());
  EXPECT_EQ(In<QComboBox>(CMPForm, "TXCPVCS")->currentIndex(), 2);
  EXPECT_EQ(In<QComboBox>(CMPForm, "TXCPVRS")->currentIndex(), 5);
}

}  // namespace
