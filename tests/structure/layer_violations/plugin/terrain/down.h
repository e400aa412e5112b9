// Not allowed: a folder above this one, and the simulator.
#include "flight/flight.h"
#include "planner/motion.h"
