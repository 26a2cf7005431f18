#pragma once

#include "platform/Colors.h"

// For window systems without a desktop colour of their own: the desktop is a mid blue,
// RGB(58, 110, 165), on which the black borders of drawings show plainly. Other system colours
// stand for grey.
TGraphicsColor FixedSystemColor(int index);
