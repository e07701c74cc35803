#pragma once

#include <QMainWindow>
#include <QString>
#include <array>

class QLabel;
class QMdiArea;
class QProgressBar;

// One child-window slot of the main window.
struct _FFM {
  QString Name;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  QWidget* Form = nullptr;  // the child shown through this slot
};

class TMainPanel : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainPanel(QWidget* Parent = nullptr);

  std::array<_FFM, 14> FormSlots;

  void ShowChild(QWidget* Form, int Slot, bool Show);
  void SetStatusText(int Panel, const QString& Text);
  QString StatusText(int Panel) const;

  QMdiArea* MdiArea = nullptr;
  QProgressBar* Gauge1 = nullptr;
  std::array<QLabel*, 3> StatusPanels{};
};

extern TMainPanel* MainPanel;
