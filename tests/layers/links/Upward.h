#pragma once
// A links header that reaches up into the workbench: the layer check must refuse it.

#include "links/Board.h"
#include "workbench/TMainPanel.h"
