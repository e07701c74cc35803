#include "measurement/TTMP.h"

#include <QCloseEvent>

TTMP* TMP = nullptr;

TTMP::TTMP(QWidget* Parent) : QWidget(Parent) {
  setObjectName("TMP");
  setWindowTitle(QStringLiteral("TMP"));
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TTMP::Timer1Timer);
}

void TTMP::Timer1Timer() {}

void TTMP::closeEvent(QCloseEvent* Event) {
  Timer1->stop();
  QWidget::closeEvent(Event);
}
