#include "links/ChipModel.h"

ChipModel Chip;
