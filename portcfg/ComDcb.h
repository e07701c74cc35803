#pragma once
// The device-control block of a serial port over termios: GetCommState reads a port's
// settings into the named fields, SetCommState writes them back. What the fields do not
// name (the XON/XOFF characters, VMIN/VTIME, CLOCAL, HUPCL, ...) travels in Tio as the port
// had it, so a read-change-write touches only the fields that were changed.
//
// A handle is a file descriptor; only a terminal device is a port. A request that termios
// cannot carry out (DSR flow control, DTR handshake, RTS toggle, dropping null bytes, 1.5
// stop bits, a rate without a termios speed) fails the whole write, and so does one that
// the driver did not take as asked: the port then keeps the settings it had.

#include <cstdint>
#include <termios.h>

inline constexpr uint8_t NOPARITY = 0;
inline constexpr uint8_t ODDPARITY = 1;
inline constexpr uint8_t EVENPARITY = 2;
inline constexpr uint8_t MARKPARITY = 3;
inline constexpr uint8_t SPACEPARITY = 4;

inline constexpr uint8_t ONESTOPBIT = 0;
inline constexpr uint8_t ONE5STOPBITS = 1;
inline constexpr uint8_t TWOSTOPBITS = 2;

inline constexpr uint32_t DTR_CONTROL_DISABLE = 0;
inline constexpr uint32_t DTR_CONTROL_ENABLE = 1;
inline constexpr uint32_t DTR_CONTROL_HANDSHAKE = 2;

inline constexpr uint32_t RTS_CONTROL_DISABLE = 0;
inline constexpr uint32_t RTS_CONTROL_ENABLE = 1;
inline constexpr uint32_t RTS_CONTROL_HANDSHAKE = 2;
inline constexpr uint32_t RTS_CONTROL_TOGGLE = 3;

struct ComDcb {
  uint32_t BaudRate = 0;
  uint32_t fBinary : 1 = 0;          // raw: no line editing, echo, signals or CR/LF mapping
  uint32_t fParity : 1 = 0;          // check the parity of received bytes (INPCK)
  uint32_t fOutxCtsFlow : 1 = 0;     // CTS/RTS handshake (CRTSCTS)
  uint32_t fOutxDsrFlow : 1 = 0;     // no termios equivalent: reads 0, 1 is refused
  uint32_t fDtrControl : 2 = 0;      // DTR line low or high; devices without modem lines ignore it
  uint32_t fDsrSensitivity : 1 = 0;  // no termios equivalent
  uint32_t fOutX : 1 = 0;            // XON/XOFF on output (IXON)
  uint32_t fInX : 1 = 0;             // XON/XOFF on input (IXOFF)
  uint32_t fNull : 1 = 0;            // no termios equivalent
  uint32_t fRtsControl : 2 = 0;      // RTS line low or high, or the CRTSCTS handshake
  // Nothing here latches a line error until it is cleared, so there is nothing to abort:
  // the flag is taken and reads back 0.
  uint32_t fAbortOnError : 1 = 0;
  uint8_t ByteSize = 8;  // 5..8
  uint8_t Parity = NOPARITY;
  uint8_t StopBits = ONESTOPBIT;
  termios Tio{};
};

// The termios settings that Dcb asks for, over Dcb.Tio; False when a field asks for what
// termios cannot do. What SetCommState writes.
bool ComposeTermios(const ComDcb& Dcb, termios& Out);
// False when Handle is no open terminal device.
bool GetCommState(intptr_t Handle, ComDcb& Dcb);
// False when the port is no terminal, a field asks for what termios cannot do, or the
// driver did not take the settings; the port then keeps its previous settings.
bool SetCommState(intptr_t Handle, const ComDcb& Dcb);
