// Recorded flights for the planning benchmarks: the plug-in's inputs at
// every kept step of a lander-sim flight (see data/record-flights.sh).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct FlightStep {
    float lander[5];  // x, y, vx, vy, angle
    float sensors[8];
};

struct RecordedFlight {
    std::string name;
    float targetX;
    float targetY;
    int repeat;  // Ticks each step stands for
    std::vector<FlightStep> steps;
};

/// Reads a flights file; on a malformed file, returns false and sets error to
/// one line naming the file and the line.
bool LoadFlights(const std::string& path, std::vector<RecordedFlight>& flights, std::string& error);

}  // namespace bench
