#pragma once

#include <QWidget>

class TLuPopSelHex : public QWidget {
  Q_OBJECT
 public:
  explicit TLuPopSelHex(QWidget* Parent = nullptr);
};

extern TLuPopSelHex* LuPopSelHex;
