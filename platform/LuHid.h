#pragma once
// Our LuHID layer: the two functions the link calls by name, over the bus in force.

#include "platform/UsbBus.h"

DevHandle Hid_GetDeviceH(uint8_t& Found, int32_t Index);
bool Hid_Get_att(DevHandle Handle, uint16_t& InputReportLength, uint16_t& OutputReportLength,
                 HidAttributes& Attributes, uint8_t* Buffer);
