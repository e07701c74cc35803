#pragma once
// A blocking-UI double: answers recorded in advance, every call logged.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/Ui.h"

class ScriptedUi final : public BlockingUi {
 public:
  struct Shown {
    QString Title, Text;
    Icon Kind;
    bool UnderBusyCursor = false;
  };
  QList<Shown> Messages;
  QStringList FileAnswers;  // taken in order by OpenFileName/SaveFileName; empty = cancel
  QList<bool> DialogAsksOverwrite;  // per SaveFileName call: whether the dialog would ask
  QList<bool> AskAnswers;   // taken in order by Ask; none left = No
  QStringList Opened;
  QList<QColor> ColourAnswers;  // taken in order by ChooseColour; none left = cancel
  bool DesktopOpens = true;     // what OpenWithDesktop answers

  void Message(QWidget*, const QString& Title, const QString& Text, Icon Kind) override {
    Messages.push_back({Title, Text, Kind, BusyDepth > 0});
  }
  bool Ask(QWidget*, const QString& Title, const QString& Text, Icon Kind = Icon::Question) override {
    Messages.push_back({Title, Text, Kind});
    return AskAnswers.isEmpty() ? false : AskAnswers.takeFirst();
  }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, bool AskOverwrite = true) override {
    DialogAsksOverwrite.push_back(AskOverwrite);
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
  bool OpenWithDesktop(const QString& Path) override {
    Opened.push_back(Path);
    return DesktopOpens;
  }
  QColor ChooseColour(QWidget*, const QColor&) override {
    return ColourAnswers.isEmpty() ? QColor() : ColourAnswers.takeFirst();
  }
  int BusyDepth = 0;  // busy cursors shown now
  int BusyShown = 0;  // busy cursors shown so far
  void BeginBusy(bool) override {
    ++BusyDepth;
    ++BusyShown;
  }
  void EndBusy() override { --BusyDepth; }
};
