// How far a batch or compare has got, on stderr: on a terminal one live
// line ("120/200 flights  0:12 elapsed  ETA 0:08") that is cleared before
// anything else is printed; for a log, a plain line every few seconds; or
// nothing. The texts are pure functions, the line takes its clock from the
// caller, so both can be tested without waiting.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

struct ProgressStyle {
    enum Mode { NONE, LIVE, PLAIN };
    Mode mode = NONE;
    double plainSeconds = 0;  ///< PLAIN: seconds between lines
};

/// LIVE on a terminal stderr, else NONE; `quiet` is NONE, `plainSeconds`
/// > 0 is PLAIN, wherever stderr goes.
ProgressStyle ChooseProgressStyle(bool quiet, double plainSeconds);

/// "0:07", "12:34", "1:02:03" (whole seconds, the fraction dropped).
std::string ClockText(double seconds);

/// "12/200 flights  0:03 elapsed  ETA 0:47" ("ETA -" until one is done).
std::string LiveProgressText(uint64_t done, uint64_t total, double elapsed);

/// "lander-sim: 12/200 flights, 4.0 flights/s, 0:03 elapsed, ETA 0:47".
std::string PlainProgressText(uint64_t done, uint64_t total, double elapsed);

class ProgressLine {
public:
    /// `out` is where the lines go (stderr); times are seconds since start.
    ProgressLine(uint64_t total, ProgressStyle style, std::FILE* out = stderr);
    ~ProgressLine() { Clear(); }
    /// One more flight done, `now` seconds after the start.
    void Step(double now);
    /// Time passed without a flight done: the live clock and the plain
    /// lines keep going.
    void Tick(double now);
    /// A line of its own (an error), above the live line.
    void Say(const std::string& line, double now);
    /// Removes the live line; call before printing anything else.
    void Clear();

private:
    void Draw(double now);

    uint64_t total_, done_ = 0;
    ProgressStyle style_;
    std::FILE* out_;
    bool drawn_ = false;  // a live line is on the screen
    double lastDraw_ = -1e9;
};

}  // namespace sim
