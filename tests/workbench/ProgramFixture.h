#pragma once
// The whole program on the simulated bus: the fifteen forms created in a temporary
// program folder, the start-up step run, the main window shown (offscreen).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/ProgramBlock.h"
#include "links/Board.h"
#include "links/ChipModel.h"
#include "links/ChipTables.h"
#include "links/UsbLink.h"
#include "platform/Ui.h"
#include "tests/common/ScriptedUi.h"
#include "tests/common/TestSupport.h"
#include "workbench/TMainPanel.h"

// The shipped chip list and descriptions (whatever INCLUDE/ holds) in Dir's INCLUDE folder.
inline QDir ShippedIncludes() {
  return QDir(QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../../INCLUDE")));
}
inline void CopyShippedIncludes(const QTemporaryDir& Dir) {
  const QDir Src = ShippedIncludes();
  QDir(Dir.path()).mkpath(QStringLiteral("INCLUDE"));
  for (const QString& Name : Src.entryList(QDir::Files))
    QFile::copy(Src.filePath(Name), Dir.filePath(QStringLiteral("INCLUDE/") + Name));
}

class ProgramTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    SetUi(&ui);
    Chip = ChipModel{};
    RamBankRange = {};
    Reg1Lo = Reg1Hi = 0;
    ProductName.clear();
    ASSERT_TRUE(dir.isValid());
    PrepareFolder();
    CreateForms(dir.path() + "/");
    ActivateForms();
    MainPanel->show();
  }
  void TearDown() override {
    DestroyForms();
    SetUi(nullptr);
    SimTest::TearDown();
  }

  // Puts files into the program folder before the program starts.
  virtual void PrepareFolder() {}

  // Plugs in one HID board and connects it, as "USB Scan" leaves it.
  void ConnectBoard() {
    bus.AddHidBoard();
    uint8_t status = 0;
    ASSERT_TRUE(UsbConnect(Board.Usb, status));
    ASSERT_TRUE(Board.Usb.Connected);
  }

  QTemporaryDir dir;
  ScriptedUi ui;
};
