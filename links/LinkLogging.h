#pragma once
// Debug category of the board link: which frame failed and what the scan refused, with the
// bus layer's own lines (platform/Logging) beside it. Off by default;
// QT_LOGGING_RULES="lu2957hid.link.debug=true" turns it on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(LogLink)  // "lu2957hid.link"
