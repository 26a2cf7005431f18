#include "animation/Sequence.h"

std::int32_t Shift = 0;
