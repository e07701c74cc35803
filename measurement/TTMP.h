#pragma once
// The sweep window.

#include <QTimer>
#include <QWidget>

class QCloseEvent;

class TTMP : public QWidget {
  Q_OBJECT
 public:
  explicit TTMP(QWidget* Parent = nullptr);

  // Refreshes the sweep's result display every second while enabled; the main menu's
  // continuous-reading entry starts it, closing the window stops it.
  QTimer* Timer1 = nullptr;

 public slots:
  void Timer1Timer();

 protected:
  void closeEvent(QCloseEvent* Event) override;
};

extern TTMP* TMP;
