#pragma once
// Debug category of the sweep: why a step or a point did not run as set. Off by default;
// QT_LOGGING_RULES="lu2957hid.sweep.debug=true" turns it on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(LogSweep)  // "lu2957hid.sweep"
