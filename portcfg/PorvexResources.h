#pragma once
// What the Porvex library file carries besides its code.

#include "portcfg/OleAut.h"

// The identifier of the library's type library "PorvexLib".
extern const GUID LIBID_PorvexLib;
