// Not allowed: a folder above this one, and the simulator.
#include "planner/motion.h"
#include "flight/flight.h"
