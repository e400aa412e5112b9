// Allowed: the plug-in's interface. Not allowed: a folder above this one,
// and the plug-in's insides.
#include "ai_interface.h"
#include "render/report.h"
#include "host/tick.h"
