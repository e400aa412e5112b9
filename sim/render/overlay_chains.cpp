/*
 * Turns a step's line segments into chains, thins them and writes them as text, with a separate
 * encoder for columns of numbers. Joining comes first, since simplifying and encoding work on
 * whole chains. The encoders round absolute values and then take differences, so rounding errors
 * do not add up along a chain or column. Colour indexes mean something only together with the
 * table the caller passes in.
 */
#include "render/overlay_chains.h"

#include <cmath>

namespace sim {

namespace {

constexpr double MAX_COORDINATE = 1e7;

bool Drawable(float v) { return std::isfinite(v) && std::fabs(v) <= MAX_COORDINATE; }

const char VARINT_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Lowest five bits go first: 40 becomes 8 with the continuation bit, then 1, giving "oB". The loop
// tests at its end so that zero still writes one character.
void PutUnsigned(std::string& out, uint64_t v) {
    do {
        const unsigned low = static_cast<unsigned>(v & 31u);
        v >>= 5;
        out += VARINT_ALPHABET[low | (v ? 32u : 0u)];
    } while (v);
}

// Puts the sign in the lowest bit, so small values of either sign stay short: 3 becomes 6 and -3
// becomes 5. Adding one before negating keeps the most negative value from overflowing.
void PutSigned(std::string& out, int64_t v) {
    PutUnsigned(
        out, v < 0 ? ((static_cast<uint64_t>(-(v + 1)) << 1) | 1u) : static_cast<uint64_t>(v) << 1);
}

int64_t Quantize(float v) { return std::llround(static_cast<double>(v) / CHAIN_QUANTUM); }

// Measures to the segment, not the endless line: a point whose projection falls outside a to b
// gets its distance to the nearer end. A zero-length segment, as when a chain closes on itself, is
// handled before the division.
double DistanceToLine(const ChainPoint& p, const ChainPoint& a, const ChainPoint& b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) return std::hypot(px, py);
    const double u = (px * dx + py * dy) / len2;
    if (u <= 0) return std::hypot(px, py);
    if (u >= 1) return std::hypot(double(p.x) - b.x, double(p.y) - b.y);
    return std::fabs(px * dy - py * dx) / std::sqrt(len2);
}

}  // namespace

std::vector<Chain> ChainSegments(const LineCall* lines, size_t count) {
    std::vector<Chain> chains;
    for (size_t i = 0; i < count; ++i) {
        const LineCall& l = lines[i];
        if (!Drawable(l.x0) || !Drawable(l.y0) || !Drawable(l.x1) || !Drawable(l.y1)) continue;
        if (!chains.empty()) {
            Chain& last = chains.back();
            const ChainPoint& end = last.points.back();
            // The ends must match exactly, with no tolerance. A skipped segment does not end a
            // chain: the next one still joins if it starts at the last kept point.
            if (last.color == l.color && end.x == l.x0 && end.y == l.y0) {
                last.points.push_back({l.x1, l.y1});
                continue;
            }
        }
        chains.push_back({l.color, {{l.x0, l.y0}, {l.x1, l.y1}}});
    }
    return chains;
}

void SimplifyChain(Chain& chain, double tolerance) {
    std::vector<ChainPoint>& p = chain.points;
    if (p.size() <= 2) return;
    std::vector<bool> keep(p.size(), false);
    keep.front() = keep.back() = true;
    // An explicit stack of index ranges: a long chain must not recurse deeply.
    std::vector<std::pair<size_t, size_t>> ranges{{0, p.size() - 1}};
    while (!ranges.empty()) {
        const auto [a, b] = ranges.back();
        ranges.pop_back();
        // Starting below zero lets a range with no interior points end without a split, given a
        // tolerance of zero or more.
        double worst = -1;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            const double d = DistanceToLine(p[i], p[a], p[b]);
            if (d > worst) worst = d, at = i;
        }
        if (worst > tolerance) {
            keep[at] = true;
            ranges.push_back({a, at});
            ranges.push_back({at, b});
        }
    }
    // Compacts in place; n never passes i, so no point is overwritten before it is read.
    size_t n = 0;
    for (size_t i = 0; i < p.size(); ++i)
        if (keep[i]) p[n++] = p[i];
    p.resize(n);
}

uint32_t ColorTable::Index(uint32_t color) {
    const auto found = index_.find(color);
    if (found != index_.end()) return found->second;
    // The new index is the colour's position in colors_, so the map and the list must grow
    // together.
    const uint32_t i = static_cast<uint32_t>(colors_.size());
    index_.emplace(color, i);
    colors_.push_back(color);
    return i;
}

std::string EncodeChains(const std::vector<Chain>& chains, ColorTable& colors) {
    std::string out;
    int64_t startX = 0, startY = 0;
    for (const Chain& c : chains) {
        PutUnsigned(out, colors.Index(c.color));
        PutUnsigned(out, c.points.size());
        // Needs at least one point in each chain; ChainSegments starts each with two.
        int64_t x = Quantize(c.points[0].x), y = Quantize(c.points[0].y);
        PutSigned(out, x - startX);
        PutSigned(out, y - startY);
        startX = x, startY = y;
        for (size_t i = 1; i < c.points.size(); ++i) {
            const int64_t nx = Quantize(c.points[i].x), ny = Quantize(c.points[i].y);
            PutSigned(out, nx - x);
            PutSigned(out, ny - y);
            x = nx, y = ny;
        }
    }
    return out;
}

std::string EncodeColumn(const std::vector<double>& values, double quantum) {
    constexpr double LIMIT = 1125899906842624.0;  // 2^50
    std::string out;
    int64_t previous = 0;
    for (double v : values) {
        const double q = v / quantum;
        // Written as a negated comparison so that NaN fails it too. The limit also keeps
        // differences and their zigzag form well within 64 bits. With a quantum of 0.01, the
        // values 1.00, NaN, 0.98 are written as 201, 0, 4.
        if (!(std::fabs(q) < LIMIT)) {
            PutUnsigned(out, 0);
            continue;
        }
        const int64_t n = std::llround(q);
        const int64_t d = n - previous;
        PutUnsigned(out, (d < 0 ? ((static_cast<uint64_t>(-(d + 1)) << 1) | 1u)
                                : static_cast<uint64_t>(d) << 1) +
                             1);
        previous = n;
    }
    return out;
}

}  // namespace sim
