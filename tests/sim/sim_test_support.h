// What the simulator's tests build again and again: a flat world to fly
// over, files in the test folder, and a flight's trace as text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "flight/flight.h"
#include "flight/record.h"
#include "scenarios/scenario.h"
#include "temp_dir.h"

namespace sim::test {

/// Flat ground at y = 0 across the world box with the pad at 100..140 on it;
/// the lander starts at rest `height` above x. Tests change what they need.
inline Scenario FlatScenario(double x, double height) {
    Scenario s;
    s.name = "flat test";
    s.ground = {{WORLD_MIN, 0}, {WORLD_MAX, 0}};
    s.pad = {100, 140, 0};
    s.start = {x, height, 0, 0, 0};
    return s;
}

/// A path in this test process's own temporary directory (CTest runs every
/// test in a process of its own), which is removed when the process ends.
inline std::string TempPath(const std::string& fileName) {
    static const sim_test::TempDir dir;
    return dir / fileName;
}

/// Writes `text` to TempPath(fileName) and returns the path.
inline std::string WriteTempFile(const std::string& fileName, const std::string& text) {
    const std::string path = TempPath(fileName);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

/// The flight's trace as lander-sim --trace writes it.
inline std::string TraceText(const Scenario& scenario, const FlightResult& result) {
    std::ostringstream out;
    WriteTrace(out, scenario.name, result.aiName, result.trace);
    return out.str();
}

}  // namespace sim::test
