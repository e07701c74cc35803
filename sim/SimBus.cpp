#include "sim/SimBus.h"

void SimBus::AddDefaultBoard() {}
