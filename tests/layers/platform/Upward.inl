// Included by a platform source: a file of any name is checked.
#include "links/Board.h"
