/*
 * Defines the link category; messages below warning level are off by default.
 */
#include "links/LinkLogging.h"

Q_LOGGING_CATEGORY(LogLink, "lu2957hid.link", QtWarningMsg)
