#include "links/UsbLink.h"

bool HidMode = false;
uint16_t InputReportLength = 0, OutputReportLength = 0;
HidAttributes HidAttr;
