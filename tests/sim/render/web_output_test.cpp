// The replay page's and the picture's building blocks: text from outside made
// safe, the overlay's chains and their compact form, and what the replay
// keeps of a long flight's overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/batch_index.h"
#include "render/overlay_chains.h"
#include "render/render_html.h"
#include "render/replay_record.h"
#include "render/web_text.h"

namespace sim {
namespace {

// Bytes that form no well-formed sequence are replaced one for one: the three bytes of the encoded
// surrogate give three U+FFFD, and a sequence cut short at the end gives one for each byte it has.
// Control characters turn into spaces instead, except the tab, so "a\x01\nb\x7F" keeps its length
// of five.
TEST(WebText, CleanUtf8KeepsWellFormedTextAndReplacesTheRest) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ascii and tab", "a\tb", "a\tb"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80"},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"cut short at the end", "ok\xE2\x82", "ok" + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
        {"control characters", std::string("a\x01\nb\x7F", 5), "a  b "},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanUtf8(c.in), c.out) << c.what;
}

// The value mixes what could end or upset an inline script with a byte that is not UTF-8. The
// output must hold none of it literally and still parse back to the same text, with U+FFFD for the
// bad byte.
TEST(WebText, JsonForScriptCannotCloseTheScriptElement) {
    const nlohmann::json value = {
        {"name", "</script><script>alert(1)</script><!-- & \xE2\x80\xA8 \xE2\x80\xA9 \xFF"},
        {"n", 1.5}};
    const std::string out = JsonForScript(value);
    // Without any '<' neither a closing tag nor a comment opener can appear, and pure ASCII makes
    // the result independent of the page's encoding.
    for (char c : out) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << out;
        EXPECT_TRUE(c != '<' && c != '>' && c != '&') << out;
    }
    EXPECT_NE(out.find("\\u2028"), std::string::npos);
    EXPECT_NE(out.find("\\u2029"), std::string::npos);
    // Browsers do not decode HTML entities inside a script element, so the escapes have to be
    // JSON's own. A plain JSON parser reading the text back shows that they are.
    const nlohmann::json back = nlohmann::json::parse(out);
    EXPECT_EQ(back["name"],
              "</script><script>alert(1)</script><!-- & \xE2\x80\xA8 \xE2\x80\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(back["n"], 1.5);
}

// Both kinds of quote are escaped, so the result also fits inside an attribute. Each input
// character is escaped once: the '&' of a produced "&lt;" is not escaped again.
TEST(WebText, XmlEscapeEscapesMarkupAndQuotes) {
    EXPECT_EQ(XmlEscape("<a href=\"x\">'&</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&lt;/a&gt;");
}

// Calls that leave out the colour share one, so only their geometry decides whether they join.
LineCall Seg(float x0, float y0, float x1, float y1, uint32_t color = 0xFF00FF00) {
    return {x0, y0, x1, y1, 0, color};
}

// Segments join when the next starts where the last one ended and has the same colour, so n joined
// segments give n + 1 points. An undrawable segment, with a NaN or a coordinate as large as 3e7,
// does not break the chain: its neighbours meet at (1, 0) and join into three points.
TEST(OverlayChains, SegmentsThatContinueEachOtherJoin) {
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

// Reads EncodeChains' form back, as the page's script does.
std::vector<Chain> Decode(const std::string& code, const std::vector<uint32_t>& colors) {
    // A character's position in this string is its six-bit value, so the order must match the
    // encoder's exactly.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    size_t i = 0;
    // Each character carries five bits, lowest group first, and the bit worth 32 says that another
    // follows. "gB" reads as 32: 'g' is 32, which adds 0 and goes on, then 'B' adds 1 << 5.
    auto unsignedValue = [&] {
        uint64_t v = 0;
        int shift = 0;
        size_t d;
        do {
            // at() throws when the text ends in the middle of a number, instead of reading past
            // it.
            d = alphabet.find(code.at(i++));
            EXPECT_NE(d, std::string::npos);
            v |= static_cast<uint64_t>(d & 31) << shift;
            shift += 5;
        } while (d & 32);
        return v;
    };
    // The lowest bit holds the sign, which keeps small negative steps short: 0, 1, 2, 3 read as 0,
    // -1, 1, -2.
    auto signedValue = [&] {
        const uint64_t u = unsignedValue();
        return (u & 1) ? -static_cast<int64_t>(u >> 1) - 1 : static_cast<int64_t>(u >> 1);
    };
    std::vector<Chain> out;
    // The first point of the previous chain, in quanta. The next chain's start is stored relative
    // to it, not to the previous chain's last point.
    int64_t sx = 0, sy = 0;
    while (i < code.size()) {
        // The fields come in a fixed order: colour index, point count, start, then one step per
        // further point. Each read moves i on, so these statements cannot be reordered.
        Chain c{colors.at(unsignedValue()), {}};
        const uint64_t n = unsignedValue();
        int64_t x = sx + signedValue(), y = sy + signedValue();
        sx = x, sy = y;
        // Positions are summed as integers and scaled only here, so rounding does not build up
        // along a chain.
        c.points.push_back(
            {static_cast<float>(x * CHAIN_QUANTUM), static_cast<float>(y * CHAIN_QUANTUM)});
        // Starts at 1 because the count includes the start point already added.
        for (uint64_t k = 1; k < n; ++k) {
            x += signedValue();
            y += signedValue();
            c.points.push_back(
                {static_cast<float>(x * CHAIN_QUANTUM), static_cast<float>(y * CHAIN_QUANTUM)});
        }
        out.push_back(c);
    }
    return out;
}

// The first and last chains share a colour, which must take one table entry. The middle one makes
// steps of about twenty million units in both directions, and the last has coordinates of a few
// thousandths, where rounding decides.
TEST(OverlayChains, EncodingReadsBackToWithinHalfAQuantum) {
    const std::vector<Chain> chains = {
        {0xFF00FF00, {{0, 0}, {1.234f, -5.678f}, {-299.99f, 799.5f}}},
        {0xFFFF0000, {{9999999, -9999999}, {-9999999, 9999999}}},
        {0xFF00FF00, {{0.004f, 0.006f}, {0.005f, -0.005f}}},
    };
    ColorTable colors;
    const std::string code = EncodeChains(chains, colors);
    // EncodeChains fills the table in order of first use, so it can be read only after encoding.
    // Decoding relies on these indices.
    ASSERT_EQ(colors.Colors(), (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000}));
    const std::vector<Chain> back = Decode(code, colors.Colors());
    ASSERT_EQ(back.size(), chains.size());
    for (size_t c = 0; c < chains.size(); ++c) {
        EXPECT_EQ(back[c].color, chains[c].color);
        ASSERT_EQ(back[c].points.size(), chains[c].points.size());
        for (size_t i = 0; i < chains[c].points.size(); ++i) {
            // The second term allows for float precision: near 1e7 floats lie 1 apart, and it
            // grows to about 1 there. Taking x for both axes works because the huge points have
            // equal magnitudes in x and y.
            const double tol = CHAIN_QUANTUM / 2 + std::fabs(chains[c].points[i].x) * 1e-7;
            EXPECT_NEAR(back[c].points[i].x, chains[c].points[i].x, tol) << c << " " << i;
            EXPECT_NEAR(back[c].points[i].y, chains[c].points[i].y, tol) << c << " " << i;
        }
    }
}

// Projects p onto each segment and keeps the nearest result. A line of fewer than two points gives
// 1e300, which fails any tolerance check.
double DistanceToPolyline(const ChainPoint& p, const std::vector<ChainPoint>& line) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
        const double len2 = dx * dx + dy * dy;
        // A zero-length segment is measured from its start, which avoids dividing by zero.
        double u = len2 > 0 ? ((p.x - line[i].x) * dx + (p.y - line[i].y) * dy) / len2 : 0;
        // Keeps the foot point on the segment: for p (3, 4) and a segment from (0, 0) to (2, 0), u
        // is 1.5 and becomes 1, so the distance is taken to the end (2, 0).
        u = std::clamp(u, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (line[i].x + u * dx), p.y - (line[i].y + u * dy)));
    }
    return best;
}

TEST(OverlayChains, SimplifiedChainStaysWithinTheTolerance) {
    Chain arc{0xFFFF0000, {}};
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 40.0;  // a thrown path: a parabola sampled finely
        arc.points.push_back({static_cast<float>(3 * t), static_cast<float>(8 * t - 0.8 * t * t)});
    }
    // SimplifyChain works in place, so the full arc is kept for comparison.
    Chain simple = arc;
    SimplifyChain(simple, 0.02);
    EXPECT_LT(simple.points.size(), arc.points.size() / 4);
    EXPECT_EQ(simple.points.front().x, arc.points.front().x);
    EXPECT_EQ(simple.points.back().y, arc.points.back().y);
    // Measures the original points against the simplified line, since the dropped points are the
    // ones that could lie too far off. The 1e-6 covers float rounding.
    for (const ChainPoint& p : arc.points)
        EXPECT_LE(DistanceToPolyline(p, simple.points), 0.02 + 1e-6);

    Chain straight{0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
    SimplifyChain(straight, 0.001);
    EXPECT_EQ(straight.points.size(), 2u);
}

// A planning step as the bundled plug-in draws one: nine base segments, a
// bulk of candidates, and the chosen path last in its own colour.
StepOverlay PlanStep(int step, int candidates) {
    StepOverlay o;
    o.step = step;
    // All nine start at the origin and none ends there, so they stay nine separate chains.
    for (int i = 0; i < 9; ++i) o.lines.push_back(Seg(0, 0, float(i), 10, 0xFF0000FF));
    // A candidate ends where the next one starts only when i % 7 is 0, so most stay separate
    // chains and make the step costly to keep whole.
    for (int i = 0; i < candidates; ++i)
        o.lines.push_back(
            Seg(float(i), float(step), float(i + 1), float(step + (i % 7)), 0xFF00FF00));
    // Each segment ends exactly where the next begins, so the path encodes as a single chain.
    for (int i = 0; i < 20; ++i)
        o.lines.push_back(
            Seg(float(i), float(i * i), float(i + 1), float((i + 1) * (i + 1)), 0xFFFF0000));
    o.texts.push_back({1, 2, 0.5f, 0, 0xFFFFFF00, "(  1.00,   2.00)"});
    return o;
}

// A step without candidates or a path, which the recorder does not count as a planning step.
StepOverlay BaseStep(int step) {
    StepOverlay o;
    o.step = step;
    for (int i = 0; i < 9; ++i) o.lines.push_back(Seg(0, 0, float(i), -10, 0xFF0000FF));
    return o;
}

TEST(ReplayRecorder, KeepsWholeEveryNthPlanningStepWithinItsBudget) {
    const size_t budget = 30000;
    ReplayRecorder replay(budget);
    for (int k = 0; k < 300; ++k) replay.OnStep(PlanStep(k, 400));
    for (int k = 300; k < 320; ++k) replay.OnStep(BaseStep(k));
    // Step 299 is odd and so never a multiple of an even N. It is kept only through this call, and
    // its bytes are left out of the budget sum below.
    replay.KeepWhole(PlanStep(299, 400));

    const int every = replay.FullEvery();
    EXPECT_GT(every, 1);
    EXPECT_EQ(every & (every - 1), 0) << "a power of two";
    const nlohmann::json j = replay.ToJson();
    size_t wholeBytes = 0;
    std::vector<int> steps;
    for (const auto& w : j["whole"]) {
        steps.push_back(w[0].get<int>());
        if (w[0] != 299) wholeBytes += w[1].get<std::string>().size();
    }
    EXPECT_LE(wholeBytes, budget);
    ASSERT_GE(steps.size(), 3u);
    for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i] % every, 0) << steps[i];
    EXPECT_EQ(steps.back(), 299) << "the last planning step is kept whole";
    // Halving N would not have fitted.
    EXPECT_GT(2 * wholeBytes, budget);

    // Every planning step keeps its chosen path, and only that, besides the base.
    const std::vector<uint32_t> colors = j["colors"];
    // Base and highlight have an entry for every step, also for those not kept whole.
    for (int k = 0; k < 320; ++k) {
        const std::vector<Chain> chosen = Decode(j["highlight"][k], colors);
        if (k < 300) {
            ASSERT_EQ(chosen.size(), 1u) << k;
            EXPECT_EQ(chosen[0].color, 0xFFFF0000u);
        } else {
            EXPECT_TRUE(chosen.empty()) << k;
        }
        const std::vector<Chain> base = Decode(j["base"][k], colors);
        ASSERT_EQ(base.size(), 9u) << k;
        EXPECT_EQ(base[0].color, 0xFF0000FFu);
    }
    EXPECT_EQ(replay.LastPlanStep(), 299);
    EXPECT_EQ(TouchdownControllerStep(replay.LastPlanStep(), 320), 300);
}

TEST(ReplayRecorder, ThinsTheChosenPathsOfAVeryLongFlight) {
    ReplayRecorder replay(ReplayRecorder::DEFAULT_FULL_BUDGET, 2000);
    for (int k = 0; k < 200; ++k) replay.OnStep(PlanStep(k, 10));
    EXPECT_GT(replay.HighlightEvery(), 1);
    EXPECT_LE(replay.HighlightBytes(), 2000u);
    const nlohmann::json j = replay.ToJson();
    // A thinned step leaves an empty string rather than no entry, so the index remains the step
    // number.
    for (int k = 0; k < 200; ++k)
        EXPECT_EQ(j["highlight"][k].get<std::string>().empty(), k % replay.HighlightEvery() != 0)
            << k;
}

// Both limits are exceeded at once, by 40 texts of 1000 bytes. The texts are ASCII, so a cut at
// the byte limit cannot split a character.
TEST(ReplayRecorder, BoundsTheTextsOfAStep) {
    StepOverlay flood = BaseStep(0);
    for (int i = 0; i < 40; ++i)
        flood.texts.push_back({0, 0, 0.5f, 0, 0xFFFFFFFF, std::string(1000, 'x')});
    ReplayRecorder replay;
    replay.OnStep(flood);
    const nlohmann::json texts = replay.ToJson()["texts"][0];
    ASSERT_EQ(texts.size(), ReplayRecorder::MAX_TEXTS);
    for (const auto& t : texts)
        EXPECT_EQ(t[4].get<std::string>().size(), ReplayRecorder::MAX_TEXT_BYTES);
}

// As an input -1 means that nothing was planned, as a result that the controller never flies. Step
// 0 is a real plan: with two steps the controller takes step 1. After a plan in step 149 of 150,
// step 150 would lie past the end.
TEST(ReplayRecorder, TouchdownControllerStep) {
    struct Case {
        int lastPlan, steps, expected;
    } cases[] = {{99, 150, 100}, {149, 150, -1}, {-1, 150, -1}, {0, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TouchdownControllerStep(c.lastPlan, c.steps), c.expected)
            << c.lastPlan << " " << c.steps;
}

// The number is the index plus one. Runs of other characters become one dash, leading ones vanish,
// and a name with nothing left becomes "flight". "a b" and "a-b" reduce to the same text, so only
// the number keeps them apart.
TEST(FlightIndex, ReplayNamesAreSafeAndDistinct) {
    EXPECT_EQ(ReplayFileName("seed 12", 0), "replays/1-seed-12.html");
    EXPECT_EQ(ReplayFileName("../../etc/x.json", 4), "replays/5-etc-x-json.html");
    EXPECT_EQ(ReplayFileName("<>", 9), "replays/10-flight.html");
    EXPECT_NE(ReplayFileName("a b", 0), ReplayFileName("a-b", 1));
}

TEST(FlightIndex, PageCarriesTheReportsAsEscapedData) {
    const nlohmann::json summary = {{"flights", 1}};
    const std::string page = RenderFlightIndexHtml(
        "t", summary, {{{"scenario", "</script><b>"}, {"outcome", "crashed"}}});
    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    EXPECT_EQ(page.find("@INDEX_DATA@"), std::string::npos);
    const std::string open = "<script type=\"application/json\" id=\"index-data\">";
    const size_t from = page.find(open) + open.size();
    // The data is cut at the first closing script tag after the opening one, so this parses only
    // if the scenario's own "</script>" was escaped.
    const nlohmann::json data =
        nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
    EXPECT_EQ(data["flights"][0]["scenario"], "</script><b>");
}

}  // namespace
}  // namespace sim
