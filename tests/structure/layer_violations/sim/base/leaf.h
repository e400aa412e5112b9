// An arrow up out of the tree: a benchmark's header.
#include "fixed_scene.h"
#include "lander_assert.h"
