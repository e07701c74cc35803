// The simulator stands on the platform alone; the command layer is beside it.
#include "platform/UsbBus.h"
#include "links/UsbLink.h"
