/*
 * Shows how far a run of flights has come, either as one live line redrawn in place or as plain
 * lines at an interval. Step counts a flight and passes on to Tick, which decides by the time
 * since the last draw whether Draw runs. Times are seconds since the start, supplied by the
 * caller.
 */
#include "evaluation/progress.h"

#include <algorithm>
#include <cmath>

#include "base/platform.h"

namespace sim {

namespace {

// A live line is redrawn at most this often; a plain line is never more
// often than its interval.
constexpr double LIVE_REDRAW_SECONDS = 0.25;

// Seconds left at the rate so far, or a negative number while unknown.
double SecondsLeft(uint64_t done, uint64_t total, double elapsed) {
    // Needs done <= total, as the subtraction below is unsigned. 10 of 40 flights in 5 s leave 0.5
    // * 30 = 15 s.
    if (done == 0 || elapsed <= 0) return -1;
    return elapsed / static_cast<double>(done) * static_cast<double>(total - done);
}

std::string EtaText(uint64_t done, uint64_t total, double elapsed) {
    const double left = SecondsLeft(done, total, elapsed);
    return left < 0 ? "-" : ClockText(std::ceil(left));  // a wait never shows 0 while it lasts
}

}  // namespace

// Quiet wins over a plain interval, and an interval wins over the terminal check.
ProgressStyle ChooseProgressStyle(bool quiet, double plainSeconds) {
    if (quiet) return {};
    if (plainSeconds > 0) return {ProgressStyle::PLAIN, plainSeconds};
    return {StderrIsTerminal() ? ProgressStyle::LIVE : ProgressStyle::NONE, 0};
}

std::string ClockText(double seconds) {
    // Bounds the value before the cast, which is undefined for NaN or numbers out of range. The
    // fraction is dropped: 3725.9 gives "1:02:05".
    const double clamped = std::isfinite(seconds) ? std::min(std::max(seconds, 0.0), 3.6e8) : 0;
    const auto s = static_cast<unsigned long long>(clamped);
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%llu:%02llu", s / 60, s % 60);
    return buf;
}

std::string LiveProgressText(uint64_t done, uint64_t total, double elapsed) {
    return std::to_string(done) + "/" + std::to_string(total) + " flights  " + ClockText(elapsed) +
           " elapsed  ETA " + EtaText(done, total, elapsed);
}

std::string PlainProgressText(uint64_t done, uint64_t total, double elapsed) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f",
                  elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0);
    return "lander-sim: " + std::to_string(done) + "/" + std::to_string(total) + " flights, " +
           rate + " flights/s, " + ClockText(elapsed) + " elapsed, ETA " +
           EtaText(done, total, elapsed);
}

ProgressLine::ProgressLine(uint64_t total, ProgressStyle style, std::FILE* out)
    : total_(total), style_(style), out_(out) {}

// Setting lastDraw_ far into the past makes the interval test in Tick pass.
void ProgressLine::Step(double now) {
    ++done_;
    // The first and the last flight are always shown.
    if (style_.mode == ProgressStyle::LIVE && (done_ == 1 || done_ == total_)) lastDraw_ = -1e9;
    Tick(now);
}

void ProgressLine::Tick(double now) {
    if (style_.mode == ProgressStyle::NONE) return;
    const double every =
        style_.mode == ProgressStyle::LIVE ? LIVE_REDRAW_SECONDS : style_.plainSeconds;
    // With a plain interval of 30, a line drawn at 31 holds back the next until 61.
    if (now - lastDraw_ < every) return;
    // A plain line counts its intervals from the start, not from 0.
    if (style_.mode == ProgressStyle::PLAIN && lastDraw_ < 0 && now < every) return;
    Draw(now);
}

void ProgressLine::Draw(double now) {
    lastDraw_ = now;
    if (style_.mode == ProgressStyle::LIVE) {
        // "\r" returns to the start of the line and "\033[K" erases what a longer earlier text
        // left behind.
        std::fprintf(out_, "\r%s\033[K", LiveProgressText(done_, total_, now).c_str());
        drawn_ = true;
    } else {
        std::fprintf(out_, "%s\n", PlainProgressText(done_, total_, now).c_str());
    }
    // The live line has no newline, so a line-buffered stream would hold it back.
    std::fflush(out_);
}

// Clears the live line first so the message does not run into it, then redraws it below without
// waiting for the interval.
void ProgressLine::Say(const std::string& line, double now) {
    Clear();
    std::fprintf(out_, "%s\n", line.c_str());
    if (style_.mode == ProgressStyle::LIVE) Draw(now);
}

void ProgressLine::Clear() {
    // Only live drawing sets drawn_, so plain output never receives escape codes.
    if (!drawn_) return;
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace sim
