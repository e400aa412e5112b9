// The plug-in's overlay segments joined into chains (a segment that starts
// where the one before it ended, in the same colour, extends it), and a
// compact text form of them for the replay page.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "flight/record.h"

namespace sim {

struct ChainPoint {
    float x, y;
};

struct Chain {
    uint32_t color;  ///< 0xAARRGGBB
    std::vector<ChainPoint> points;
};

/// Joins `count` segments in call order. Segments with a coordinate that is
/// not finite or beyond ±1e7 cannot be drawn and are left out.
std::vector<Chain> ChainSegments(const LineCall* lines, size_t count);

/// Drops the points of `chain` that lie within `tolerance` (world units) of
/// the line through their neighbours kept (Ramer-Douglas-Peucker); the ends
/// stay.
void SimplifyChain(Chain& chain, double tolerance);

/// Colour words numbered in order of first use, so a chain names its colour
/// by a small index.
class ColorTable {
public:
    uint32_t Index(uint32_t color);
    const std::vector<uint32_t>& Colors() const { return colors_; }

private:
    std::unordered_map<uint32_t, uint32_t> index_;
    std::vector<uint32_t> colors_;
};

/// Hundredths of a world unit: finer than a pixel at any useful zoom.
constexpr double CHAIN_QUANTUM = 0.01;

/// Writes the chains as a string of variable-length numbers, five bits per
/// character of the URL-safe base-64 alphabet, the sixth bit meaning "more
/// follows"; signed values zigzag-coded. Per chain: colour index, point
/// count, then the first point relative to the previous chain's first point
/// and every further point relative to the one before, in CHAIN_QUANTUM.
/// The page's script reads it back (decodeChains in replay.js).
std::string EncodeChains(const std::vector<Chain>& chains, ColorTable& colors);

/// A column of numbers in the same variable-length form, for a long flight's
/// track: each value as a count of `quantum`s, written as its difference
/// from the one before, zigzag-coded and plus one; 0 stands for a value that
/// is not finite or beyond 2^50 quanta (the one before stays the base). The
/// page's script reads it back (decodeColumn in replay.js).
std::string EncodeColumn(const std::vector<double>& values, double quantum);

}  // namespace sim
