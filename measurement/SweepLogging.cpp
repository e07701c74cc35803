/*
 * Defines the sweep's log category; its debug and info messages start off.
 */
#include "measurement/SweepLogging.h"

Q_LOGGING_CATEGORY(LogSweep, "lu2957hid.sweep", QtWarningMsg)
