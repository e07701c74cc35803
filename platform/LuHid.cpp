/*
 * Forwards the two link-facing HID calls to the bus TheBus() returns, dropping Hid_Get_att's
 * unused Buffer argument.
 */
#include "platform/LuHid.h"

DevHandle Hid_GetDeviceH(uint8_t& Found, int32_t Index) { return TheBus().HidGetDevice(Found, Index); }

bool Hid_Get_att(DevHandle Handle, uint16_t& InputReportLength, uint16_t& OutputReportLength,
                 HidAttributes& Attributes, uint8_t* /*Buffer: scratch, never read*/) {
  return TheBus().HidGetAttributes(Handle, InputReportLength, OutputReportLength, Attributes);
}
