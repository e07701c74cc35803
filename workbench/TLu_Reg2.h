#pragma once
// The register view.

#include <QWidget>

class TLu_Reg2 : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_Reg2(QWidget* Parent = nullptr);

  // Repaints from the RAM image; Initial marks nothing as changed.
  void RegDataUpdate(bool Initial);
};

extern TLu_Reg2* Lu_Reg2;
