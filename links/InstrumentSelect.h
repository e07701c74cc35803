#pragma once
// The options window's "Select" buttons of the instruments: open the chosen port, set it
// up and check with one short exchange that the expected instrument answers on it.

#include <QString>

#include "links/Board.h"

class QWidget;

enum class Instrument { Fluke, Power, Chamber };

// The port record of an instrument: FlukePort, PowerPort or ChamberPort.
DevcRS232& InstrumentPort(Instrument Which);

// One click on an instrument's "Select" with PortName chosen in its list. The outcome goes
// to the instrument's record and to status panel 1; a failed check also shows a message
// (parented to Parent). True when the instrument is (already) identified on its port.
bool SelectInstrument(Instrument Which, const QString& PortName, QWidget* Parent = nullptr);

// Closes the instruments' ports and clears their records (a fresh run, in tests).
void CloseInstrumentPorts();
