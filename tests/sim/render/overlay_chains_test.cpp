// The overlay's segments joined into chains, their compact form read back,
// and a chain simplified within its tolerance.
#include "render/overlay_chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render_test_support.h"

namespace sim {
namespace {

using test::Decode;
using test::Seg;

// A chain of n joined segments holds n + 1 points, so three continuing segments give one chain of
// 4. A change of colour or a gap starts a new chain.
TEST(OverlayChains, SegmentsThatContinueEachOtherJoin) {
    // Stands for a coordinate that cannot be drawn, as 3e7 also does. Such segments are skipped
    // without ending the chain: the last segment starts at (1, 0), where the first ended, so the
    // two still join into 3 points.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<LineCall> lines;
        std::vector<size_t> chainSizes;
    } cases[] = {
        {"continuing, one colour", {Seg(0, 0, 1, 0), Seg(1, 0, 1, 1), Seg(1, 1, 2, 2)}, {4}},
        {"colour changes", {Seg(0, 0, 1, 0), Seg(1, 0, 2, 0, 0xFFFF0000)}, {2, 2}},
        {"gap", {Seg(0, 0, 1, 0), Seg(1.5f, 0, 2, 0)}, {2, 2}},
        {"a segment that cannot be drawn is left out",
         {Seg(0, 0, 1, 0), Seg(1, 0, nan, 0), Seg(1, 0, 3e7f, 0), Seg(1, 0, 2, 0)},
         {3}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Chain> chains = ChainSegments(c.lines.data(), c.lines.size());
        std::vector<size_t> sizes;
        for (const Chain& ch : chains) sizes.push_back(ch.points.size());
        EXPECT_EQ(sizes, c.chainSizes) << c.what;
    }
}

TEST(OverlayChains, EncodingReadsBackToWithinHalfAQuantum) {
    const std::vector<Chain> chains = {
        {0xFF00FF00, {{0, 0}, {1.234f, -5.678f}, {-299.99f, 799.5f}}},
        {0xFFFF0000, {{9999999, -9999999}, {-9999999, 9999999}}},
        {0xFF00FF00, {{0.004f, 0.006f}, {0.005f, -0.005f}}},
    };
    ColorTable colors;
    const std::string code = EncodeChains(chains, colors);
    // Three chains need just two table entries, in order of first use, because the third chain
    // reuses the first one's colour.
    ASSERT_EQ(colors.Colors(), (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000}));
    const std::vector<Chain> back = Decode(code, colors.Colors());
    // Checked before the loop, which indexes both lists by the same number.
    ASSERT_EQ(back.size(), chains.size());
    for (size_t c = 0; c < chains.size(); ++c) {
        EXPECT_EQ(back[c].color, chains[c].color);
        ASSERT_EQ(back[c].points.size(), chains[c].points.size());
        for (size_t i = 0; i < chains[c].points.size(); ++i) {
            // Half a quantum is the rounding of the encoding; the second term allows for float
            // precision. At x = 9999999 it adds about 1, which is the spacing of floats of that
            // size.
            const double tol = CHAIN_QUANTUM / 2 + std::fabs(chains[c].points[i].x) * 1e-7;
            EXPECT_NEAR(back[c].points[i].x, chains[c].points[i].x, tol) << c << " " << i;
            EXPECT_NEAR(back[c].points[i].y, chains[c].points[i].y, tol) << c << " " << i;
        }
    }
}

// Takes the smallest distance from p to any segment. With fewer than two points there is no
// segment, and the huge starting value is returned, which fails any tolerance check.
double DistanceToPolyline(const ChainPoint& p, const std::vector<ChainPoint>& line) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
        const double len2 = dx * dx + dy * dy;
        // The position of p's projection along the segment, 0 at its start and 1 at its end. A
        // segment of no length uses its start, which avoids dividing by zero.
        double u = len2 > 0 ? ((p.x - line[i].x) * dx + (p.y - line[i].y) * dy) / len2 : 0;
        // Beyond an end, the distance is to that end: for (3, 4) and the segment (0, 0) to (1, 0),
        // u = 3 becomes 1.
        u = std::clamp(u, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (line[i].x + u * dx), p.y - (line[i].y + u * dy)));
    }
    return best;
}

TEST(OverlayChains, SimplifiedChainStaysWithinTheTolerance) {
    Chain arc{0xFFFF0000, {}};
    // 401 points with t from 0 to 10, rising from (0, 0) to a peak of 20 at x = 15 and back down
    // to (30, 0).
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 40.0;  // a thrown path: a parabola sampled finely
        arc.points.push_back({static_cast<float>(3 * t), static_cast<float>(8 * t - 0.8 * t * t)});
    }
    // SimplifyChain works in place, so the full arc is kept to measure against.
    Chain simple = arc;
    SimplifyChain(simple, 0.02);
    EXPECT_LT(simple.points.size(), arc.points.size() / 4);
    EXPECT_EQ(simple.points.front().x, arc.points.front().x);
    EXPECT_EQ(simple.points.back().y, arc.points.back().y);
    // Every original point is measured, since the dropped ones are where the error shows.
    for (const ChainPoint& p : arc.points)
        EXPECT_LE(DistanceToPolyline(p, simple.points), 0.02 + 1e-6);

    // The inner points lie exactly on the line between the ends, so even a tiny tolerance drops
    // both.
    Chain straight{0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
    SimplifyChain(straight, 0.001);
    EXPECT_EQ(straight.points.size(), 2u);
}

}  // namespace
}  // namespace sim
