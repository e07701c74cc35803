// A links source that reaches up in each way an include can be written: the check refuses
// every one of them and none of the includes a links file may make.
#include "links/Upward.h"

#include <QString>
#include <links/Board.h>

#include "measurement/TAnxADC.h"
#include <workbench/TLu_RAM.h>
#include "../app/ProgramBlock.h"
#include "links/../workbench/TLu_Reg2.h"
#  include   "tests/common/SimTest.h"
#include "platform/Clock.h"
