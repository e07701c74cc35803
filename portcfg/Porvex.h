#pragma once
// The exports of the Porvex library: a self-registering library that serves no classes
// (its registration registers only its type library), one export that sets up a serial
// port the caller has already opened, and a small arithmetic test.

#include <cstdint>

#include "portcfg/OleAut.h"

#define PORVEX_EXPORT __attribute__((visibility("default")))

extern "C" {

// S_OK when nothing holds the library, else S_FALSE.
PORVEX_EXPORT HRESULT DllCanUnloadNow();
// No classes: CLASS_E_CLASSNOTAVAILABLE with *Object null; E_POINTER when Object is null.
PORVEX_EXPORT HRESULT DllGetClassObject(const GUID* ClassId, const GUID* InterfaceId, void** Object);
// Registers the type library carried in the library file (or in a .tlb file beside it).
PORVEX_EXPORT HRESULT DllRegisterServer();
// Unregisters the type library; S_OK whatever that gave.
PORVEX_EXPORT HRESULT DllUnregisterServer();
// Port: an open serial-port file descriptor. Sets 9600 baud, 8 data bits, no parity, one
// stop bit, binary, no flow control, DTR and RTS off; everything else stays as it was.
// 0 done, 1 reading the settings failed, 2 writing them failed.
PORVEX_EXPORT uint8_t ConfigurePortXX(intptr_t Port);
// (A x B) / 2 with a wrapping 32-bit product, the quotient truncated toward zero.
PORVEX_EXPORT int32_t tstt(int32_t A, int32_t B);

}  // extern "C"

// The results of ConfigurePortXX.
inline constexpr uint8_t PortConfigured = 0;
inline constexpr uint8_t PortReadFailed = 1;
inline constexpr uint8_t PortWriteFailed = 2;
