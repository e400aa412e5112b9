/*
 * Checks that x = 0 lies in column 218, from -0.25 to 1.125.
 */
#include <gtest/gtest.h>

#include "terrain/grid.h"

TEST(Smoke, ZeroMapsToColumn218) { EXPECT_EQ(autopilot::WorldToCell(0.0f, 0.0f).cx, 218); }
