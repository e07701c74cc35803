// The Porvex library builds on nothing of the program.
#include "portcfg/ComDcb.h"
#include "platform/ComPort.h"
