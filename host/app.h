// The running application as commands see it now lives in the command layer;
// this name is kept for code that still includes it from here.
#pragma once

#include "command/app.h"
