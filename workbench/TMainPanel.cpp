#include "workbench/TMainPanel.h"

#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QStatusBar>

TMainPanel* MainPanel = nullptr;

TMainPanel::TMainPanel(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("MainPanel");
  setWindowTitle(QStringLiteral("LU2957 OKTAVIN HID V1.2"));
  resize(868, 435);
  MdiArea = new QMdiArea(this);
  setCentralWidget(MdiArea);
  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar1");
  setStatusBar(bar);
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(bar);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    bar->addWidget(StatusPanels[i]);
  }
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->hide();
}

void TMainPanel::ShowChild(QWidget* Form, int Slot, bool Show) {
  (void)Form;
  (void)Slot;
  (void)Show;
}

void TMainPanel::SetStatusText(int Panel, const QString& Text) {
  if (Panel >= 0 && Panel < 3) StatusPanels[Panel]->setText(Text);
}

QString TMainPanel::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 3 ? StatusPanels[Panel]->text() : QString();
}
