#pragma once
// The command layer: the only way the windows reach the board. Never shown.

#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "links/Board.h"

// Ticks of the 10 ms timer since the last link check, and since the last live-chart redraw.
extern uint32_t LinkTick;
extern int32_t ChartTick;

class TLu_UP : public QWidget {
  Q_OBJECT
 public:
  explicit TLu_UP(QWidget* Parent = nullptr);

  QTimer* Timer1 = nullptr;

  bool ReadBlock(uint16_t Addr, uint16_t Count, int32_t BoardNo = 0);
  bool WriteBlock(uint16_t Addr, uint16_t Count, int32_t BoardNo = 0);
  void WriteRegister(uint16_t Addr, uint8_t Value, int32_t BoardNo = 0);
  void UpdateImageAndViews(uint16_t Addr, uint8_t Value, int32_t BoardNo = 0);
  uint8_t GetImageByte(int32_t Addr, int32_t BoardNo = 0) { return ::GetImageByte(Addr, BoardNo); }
  void SetImageByte(int32_t Addr, uint8_t Value, int32_t BoardNo = 0) { ::SetImageByte(Addr, Value, BoardNo); }

  bool BridgeOpen();
  bool BridgeClose();
  uint8_t BridgeWaitReady();
  bool BridgeStartStream(uint8_t Mode, int32_t BoardNo = 0);
  uint8_t BridgeReadStream(int32_t BoardNo = 0);
  uint8_t BridgeReadConversion(uint8_t Channel, uint8_t Sdoh, int32_t BoardNo = 0);
  void PulseTargetReset(Devc& Dev);

  void CheckUsbLink();
  void USBConnect();
  void UsbRelease();

 public slots:
  void Timer1Timer();

 private:
  void FormCreate();
};

extern TLu_UP* Lu_UP;
