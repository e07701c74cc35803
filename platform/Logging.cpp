#include "platform/Logging.h"

// Debug lines stay off unless the logging rules switch them on.
Q_LOGGING_CATEGORY(LogUsb, "lu2957hid.usb", QtWarningMsg)
Q_LOGGING_CATEGORY(LogCom, "lu2957hid.com", QtWarningMsg)
