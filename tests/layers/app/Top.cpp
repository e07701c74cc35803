// The program block may include every layer and the simulator: nothing here is refused.
#include "app/ProgramBlock.h"
#include "measurement/TAnxADC.h"
#include "workbench/TMainPanel.h"
#include "links/Board.h"
#include "platform/Clock.h"
#include "sim/SimBus.h"
#include <QWidget>
