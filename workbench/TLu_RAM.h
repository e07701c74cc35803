#pragma once
// The RAM view.

#include <QWidget>

class TLu_RAM : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_RAM(QWidget* Parent = nullptr);

  // Repaints from the RAM image; Initial marks nothing as changed.
  void RAMDataUpdate(bool Initial);
};

extern TLu_RAM* Lu_RAM;
