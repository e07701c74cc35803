#include "links/TLu_UP.h"

TLu_UP* Lu_UP = nullptr;
uint32_t LinkTick = 0;
int32_t ChartTick = 0;

TLu_UP::TLu_UP(QWidget* Parent) : QWidget(Parent) {
  setObjectName("Lu_UP");
  setWindowTitle(QStringLiteral("Coredesk"));
  FormCreate();
}

void TLu_UP::FormCreate() {
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &TLu_UP::Timer1Timer);
  Timer1->start();
}

bool TLu_UP::ReadBlock(uint16_t, uint16_t, int32_t) { return false; }
bool TLu_UP::WriteBlock(uint16_t, uint16_t, int32_t) { return false; }
void TLu_UP::WriteRegister(uint16_t, uint8_t, int32_t) {}
void TLu_UP::UpdateImageAndViews(uint16_t Addr, uint8_t Value, int32_t BoardNo) {
  ::SetImageByte(Addr, Value, BoardNo);
}
bool TLu_UP::BridgeOpen() { return false; }
bool TLu_UP::BridgeClose() { return false; }
uint8_t TLu_UP::BridgeWaitReady() { return 0xFF; }
bool TLu_UP::BridgeStartStream(uint8_t, int32_t) { return false; }
uint8_t TLu_UP::BridgeReadStream(int32_t) { return 0; }
uint8_t TLu_UP::BridgeReadConversion(uint8_t, uint8_t, int32_t) { return 0xFF; }
void TLu_UP::PulseTargetReset(Devc&) {}
void TLu_UP::CheckUsbLink() {}
void TLu_UP::USBConnect() {}
void TLu_UP::UsbRelease() {}
void TLu_UP::Timer1Timer() {}
