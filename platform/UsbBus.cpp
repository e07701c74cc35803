/*
 * Keeps the installed bus; TheBus falls back to a shared NullUsbBus.
 */
#include "platform/UsbBus.h"

namespace {
UsbBus* current = nullptr;
}

UsbBus& TheBus() {
  static NullUsbBus none;
  return current ? *current : none;
}

void SetBus(UsbBus* Bus) { current = Bus; }
