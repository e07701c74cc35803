#pragma once
// The base form: never shown, alive from start-up to exit. Its creation makes the three
// register lists; its methods are the shared text and number helpers (links/LuText.h).

#include <QString>
#include <QWidget>
#include <cstdint>

class TLu_BASE : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_BASE(QWidget* Parent = nullptr);

  void FormCreate();

  int32_t DecStrToInt(const QString& S) const;
  int32_t HexStrToInt(const QString& S) const;
  int32_t BinStrToInt(const QString& S) const;
  int CharClass(QChar C) const;
  bool ParseNumber(const QString& S, int32_t& Value) const;
  void WordToHexStr(uint16_t Value, uint16_t Width, QString& S) const;
  void WordToDecStr(uint16_t Value, uint16_t Width, QString& S) const;
  void IntToHexStr(int32_t Value, QString& S) const;
  void FitControlToScreen(QWidget* Control) const;
  uint16_t RamSize() const;
};

extern TLu_BASE* Lu_BASE;
