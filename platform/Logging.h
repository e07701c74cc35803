#pragma once
// Debug categories of the lower layers: why a USB transfer or a serial exchange failed, in
// the words of the library or the system (hid_error, libusb_error_name, strerror). Off by
// default; QT_LOGGING_RULES="lu2957hid.*.debug=true" turns every layer's lines on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(LogUsb)  // "lu2957hid.usb": hidapi and libusb
Q_DECLARE_LOGGING_CATEGORY(LogCom)  // "lu2957hid.com": serial ports and the instruments on them
