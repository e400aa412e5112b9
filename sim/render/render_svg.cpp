#include "render/render_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/text_safety.h"
#include "render/overlay_chains.h"
#include "render/replay_record.h"
#include "render/web_text.h"

namespace sim {

std::string SvgColor(uint32_t argb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(argb & 0xFFFFFFu));
    return buf;
}

double SvgOpacity(uint32_t argb) { return (argb >> 24) / 255.0; }

namespace {

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    bool Empty() const { return x0 > x1; }
    void Grow(double margin, double minSize) {
        x0 -= margin, x1 += margin, y0 -= margin, y1 += margin;
        if (x1 - x0 < minSize) {
            const double c = (x0 + x1) / 2;
            x0 = c - minSize / 2;
            x1 = c + minSize / 2;
        }
        if (y1 - y0 < minSize) {
            const double c = (y0 + y1) / 2;
            y0 = c - minSize / 2;
            y1 = c + minSize / 2;
        }
    }
    // Nothing drawable inside the world (a flight that was never in it):
    // the whole world box.
    void ClipToWorld() {
        x0 = std::max(x0, WORLD_MIN), y0 = std::max(y0, WORLD_MIN);
        x1 = std::min(x1, WORLD_MAX), y1 = std::min(y1, WORLD_MAX);
        if (!(x0 < x1)) x0 = WORLD_MIN, x1 = WORLD_MAX;
        if (!(y0 < y1)) y0 = WORLD_MIN, y1 = WORLD_MAX;
    }
};

// Pixel coordinates to a tenth of a pixel, without a trailing ".0": most of
// the file's bytes are such numbers.
void AppendTenths(std::string& out, long long tenths) {
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    out += std::to_string(tenths / 10);
    if (tenths % 10) {
        out += '.';
        out += static_cast<char>('0' + tenths % 10);
    }
}

// Every pixel coordinate of the picture passes through here: a state or a
// segment far outside the world (or not finite at all) is pinned to a band
// well beyond the panels, where the clip hides it, so every number written
// stays short and every conversion to an integer stays in range.
constexpr double FAR_PX = 1e6;
double ClampPx(double px) {
    if (std::isnan(px)) return -FAR_PX;
    return std::clamp(px, -FAR_PX, FAR_PX);
}

long long Tenths(double px) { return std::llround(ClampPx(px) * 10); }

// A step of 1, 2 or 5 times a power of ten, in world units, at least `px`
// pixels long at `scale` pixels per unit.
double NiceStep(double px, double scale) {
    const double raw = px / scale, p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

std::string Number(double v, double step) {
    char buf[32];
    const int decimals =
        step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step / 1e6 ? 0.0 : v);
    return buf;
}

// One panel: a world box mapped onto a pixel rectangle, y up.
class Panel {
public:
    Panel(std::ostringstream& out, Box world, double left, double top, double widthPx,
          double maxHeightPx)
        : out_(out), w_(world), left_(left), top_(top) {
        scale_ = widthPx / (w_.x1 - w_.x0);
        if ((w_.y1 - w_.y0) * scale_ > maxHeightPx) scale_ = maxHeightPx / (w_.y1 - w_.y0);
        width_ = (w_.x1 - w_.x0) * scale_;
        height_ = (w_.y1 - w_.y0) * scale_;
    }
    double Height() const { return height_; }
    double Scale() const { return scale_; }
    double X(double x) const { return ClampPx(left_ + (x - w_.x0) * scale_); }
    double Y(double y) const { return ClampPx(top_ + (w_.y1 - y) * scale_); }
    bool Inside(double x, double y) const {
        return x >= w_.x0 && x <= w_.x1 && y >= w_.y0 && y <= w_.y1;
    }

    void Begin(const std::string& id, const std::string& title) {
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "<clipPath id=\"%s\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
                      "height=\"%.1f\"/></clipPath>\n"
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#0d1117\" "
                      "stroke=\"#555\"/>\n",
                      id.c_str(), left_, top_, width_, height_, left_, top_, width_, height_);
        out_ << buf;
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%.1f\" y=\"%.1f\" fill=\"#ddd\" font-size=\"14\">", left_,
                      top_ - 7);
        out_ << buf << XmlEscape(title) << "</text>\n";
        Grid();
        out_ << "<g clip-path=\"url(#" << id << ")\">\n";
    }
    // Closes the clipped drawing, then labels the edges and adds a scale bar
    // on top of it.
    void End() {
        out_ << "</g>\n";
        Axes();
    }

    void Polygon(const std::vector<Vec2>& pts, const char* fill, const char* stroke) {
        out_ << "<polygon fill=\"" << fill << "\" stroke=\"" << stroke
             << "\" stroke-width=\"1\" points=\"";
        std::string s;
        for (const Vec2& p : pts) {
            AppendTenths(s, Tenths(X(p.x)));
            s += ',';
            AppendTenths(s, Tenths(Y(p.y)));
            s += ' ';
        }
        out_ << s << "\"/>\n";
    }
    void Line(double x0, double y0, double x1, double y1, const std::string& stroke, double width,
              double opacity = 1) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                      "stroke-width=\"%.1f\" stroke-opacity=\"%.3g\"/>\n",
                      X(x0), Y(y0), X(x1), Y(y1), stroke.c_str(), width, opacity);
        out_ << buf;
    }
    /// Chains of one colour as one path element: an absolute move to each
    /// chain's start, relative lines after it (differences of rounded
    /// positions, so no error builds up along a chain).
    void Chains(const Chain* chains, size_t count, const std::string& stroke, double width,
                double opacity) {
        std::string d;
        for (size_t c = 0; c < count; ++c) {
            const std::vector<ChainPoint>& p = chains[c].points;
            long long px = Tenths(X(p[0].x)), py = Tenths(Y(p[0].y));
            d += 'M';
            AppendTenths(d, px);
            d += ' ';
            AppendTenths(d, py);
            d += 'l';
            for (size_t i = 1; i < p.size(); ++i) {
                const long long nx = Tenths(X(p[i].x)), ny = Tenths(Y(p[i].y));
                if (i > 1) d += ' ';
                AppendTenths(d, nx - px);
                d += ' ';
                AppendTenths(d, ny - py);
                px = nx, py = ny;
            }
        }
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "<path fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" "
                      "stroke-opacity=\"%.3g\" stroke-linejoin=\"round\" d=\"",
                      stroke.c_str(), width, opacity);
        out_ << buf << d << "\"/>\n";
    }
    void Text(double px, double py, double sizePx, const std::string& fill, double opacity,
              const std::string& text) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.1f\" font-family=\"monospace\" "
                      "fill=\"%s\" fill-opacity=\"%.3g\" xml:space=\"preserve\">",
                      px, py, sizePx, fill.c_str(), opacity);
        out_ << buf << XmlEscape(text) << "</text>\n";
    }
    void Rect(double px, double py, double w, double h, const char* fill, double opacity) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
                      "fill-opacity=\"%.3g\"/>\n",
                      px, py, w, h, fill, opacity);
        out_ << buf;
    }
    void Raw(const std::string& s) { out_ << s; }

private:
    double Step() const { return NiceStep(70, scale_); }

    void Grid() {
        const double step = Step();
        std::string d;
        for (double x = std::ceil(w_.x0 / step) * step; x <= w_.x1; x += step) {
            d += 'M';
            AppendTenths(d, Tenths(X(x)));
            d += ' ';
            AppendTenths(d, Tenths(top_));
            d += 'v';
            AppendTenths(d, Tenths(height_));
        }
        for (double y = std::ceil(w_.y0 / step) * step; y <= w_.y1; y += step) {
            d += 'M';
            AppendTenths(d, Tenths(left_));
            d += ' ';
            AppendTenths(d, Tenths(Y(y)));
            d += 'h';
            AppendTenths(d, Tenths(width_));
        }
        out_ << "<path stroke=\"#8b949e\" stroke-opacity=\"0.15\" stroke-width=\"1\" d=\"" << d
             << "\"/>\n";
    }

    void Axes() {
        const double step = Step();
        const double bottom = top_ + height_;
        char buf[200];
        out_ << "<g fill=\"#8b949e\" font-size=\"11\">\n";
        for (double x = std::ceil(w_.x0 / step) * step; x <= w_.x1; x += step) {
            std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">",
                          X(x), bottom + 13);
            out_ << buf << Number(x, step) << "</text>\n";
        }
        for (double y = std::ceil(w_.y0 / step) * step; y <= w_.y1; y += step) {
            std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">",
                          left_ - 4, Y(y) + 4);
            out_ << buf << Number(y, step) << "</text>\n";
        }
        // The scale bar, bottom right inside the panel.
        const double len = step * scale_, bx = left_ + width_ - 16 - len, by = bottom - 12;
        std::snprintf(buf, sizeof buf,
                      "<path d=\"M%.1f %.1fv4h%.1fv-4\" fill=\"none\" stroke=\"#c9d1d9\" "
                      "stroke-width=\"2\"/>\n",
                      bx, by - 4, len);
        out_ << buf;
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" fill=\"#c9d1d9\">",
                      bx + len / 2, by - 7);
        out_ << buf << Number(step, step) << (step == 1 ? " unit" : " units") << "</text>\n</g>\n";
    }

    std::ostringstream& out_;
    Box w_;
    double left_, top_, scale_ = 1, width_ = 0, height_ = 0;
};

struct PlacedText {
    double x, y, w, h;
};

void DrawTerrain(Panel& p, const Scenario& s) {
    std::vector<Vec2> ground = s.ground;
    ground.push_back({WORLD_MAX, WORLD_MIN});
    ground.push_back({WORLD_MIN, WORLD_MIN});
    p.Polygon(ground, "#3a3f47", "#9aa3ad");
    for (const auto& rock : s.rocks) p.Polygon(rock.vertices, "#4a4038", "#b7a38f");
    p.Line(s.pad.x0, s.pad.y, s.pad.x1, s.pad.y, "#ffd84a", 4);
}

void DrawPath(Panel& p, const FlightResult& r) {
    // Runs of equal thrust as one polyline each.
    size_t i = 0;
    while (i + 1 < r.path.size()) {
        const bool thrust = r.path[i].thrust;
        Chain run{0, {{static_cast<float>(r.path[i].x), static_cast<float>(r.path[i].y)}}};
        size_t j = i;
        while (j + 1 < r.path.size() && r.path[j].thrust == thrust) {
            ++j;
            run.points.push_back(
                {static_cast<float>(r.path[j].x), static_cast<float>(r.path[j].y)});
        }
        p.Chains(&run, 1, thrust ? "#ff7a1a" : "#7fb2ff", 2, 1);
        i = j;
    }
}

// The lander stands on its position (the middle of its base), so a landed
// lander stands on the ground rather than half inside it.
void DrawLander(Panel& p, double x, double y, double angle, bool thrust, const char* fill) {
    const double size = std::max(3.0, 9.0 / p.Scale());        // world units, at least 9 px
    const double ux = -std::sin(angle), uy = std::cos(angle);  // thrust axis, "up"
    const double sx = uy, sy = -ux;                            // sideways
    std::vector<Vec2> body{{x + ux * size * 1.5, y + uy * size * 1.5},
                           {x + sx * size * 0.6, y + sy * size * 0.6},
                           {x - sx * size * 0.6, y - sy * size * 0.6}};
    if (thrust) p.Line(x, y, x - ux * size * 0.9, y - uy * size * 0.9, "#ff7a1a", 3);
    p.Polygon(body, fill, "#ffffff");
}

// The lander at the overlay's step, with a ring and the step's number, so the
// overlay can be read against where the lander was.
void MarkStep(Panel& p, const FlightResult& r, int step) {
    if (step < 0 || static_cast<size_t>(step) >= r.path.size()) return;
    const PathPoint& q = r.path[step];
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    DrawLander(p, q.x, q.y, q.angle, q.thrust, "#5ee0ff");
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"16\" fill=\"none\" stroke=\"#5ee0ff\" "
                  "stroke-width=\"1.5\"/>\n",
                  p.X(q.x), p.Y(q.y));
    p.Raw(buf);
    std::snprintf(buf, sizeof buf, "step %d", step);
    p.Rect(p.X(q.x) + 18, p.Y(q.y) - 26, 7.2 * std::strlen(buf) + 6, 16, "#0d1117", 0.75);
    p.Text(p.X(q.x) + 21, p.Y(q.y) - 14, 12, "#5ee0ff", 1, buf);
}

// The lowest free baseline at or below `y` (pixel y grows downwards) for a
// text box of `w` by `h` at `x`: `y` itself or the bottom of a placed box,
// whichever is the first that covers none; the lowest candidate if rounding
// lets none be free.
double PlaceBelow(const std::vector<PlacedText>& placed, double x, double y, double w, double h) {
    std::vector<double> candidates{y};
    for (const PlacedText& b : placed)
        if (b.y + h > y) candidates.push_back(b.y + h);
    std::sort(candidates.begin(), candidates.end());
    for (double c : candidates) {
        bool free = true;
        for (const PlacedText& b : placed)
            if (x < b.x + b.w && x + w > b.x && c - h < b.y - 1e-6 && c > b.y - b.h + 1e-6)
                free = false;
        if (free) return c;
    }
    return candidates.back();
}

// The picture draws at most this many segments of the step: several times
// what the bundled plug-in draws in its busiest step, a few MB of SVG.
constexpr size_t MAX_SVG_SEGMENTS = size_t{1} << 16;

// Segments joined into chains, consecutive chains of one colour in one path.
void DrawOverlayLines(Panel& p, const StepOverlay& o) {
    const std::vector<Chain> chains =
        ChainSegments(o.lines.data(), std::min(o.lines.size(), MAX_SVG_SEGMENTS));
    size_t i = 0;
    while (i < chains.size()) {
        size_t j = i;
        while (j < chains.size() && chains[j].color == chains[i].color) ++j;
        p.Chains(chains.data() + i, j - i, SvgColor(chains[i].color), 1,
                 SvgOpacity(chains[i].color));
        i = j;
    }
}

// How large an overlay text is drawn at `scale` pixels per unit: its font
// size and its width and height in pixels (a monospace font's advance is
// about 0.6 of its size). The text runs right of its position and up from
// its baseline there.
struct TextExtent {
    double size, w, h;
};
TextExtent TextExtentPx(const TextCall& t, const std::string& text, double scale) {
    const double size = std::clamp(std::isfinite(t.size) ? t.size * scale : 0.0, 13.0, 18.0);
    return {size, 0.6 * size * static_cast<double>(text.size()), size * 1.25};
}

// Texts at their positions on a dark backing; one that would cover an
// earlier one moves down below it, so none overprints another. Placement
// tries, in order, the text's own height and the bottom of each text placed
// before: a bounded number of candidates, so it ends whatever the positions
// (moving a text down by arithmetic alone can fail to clear a box by a
// rounding error, pass after pass). Like the page, at most MAX_TEXTS texts
// of a step are drawn, each cut to MAX_TEXT_BYTES.
void DrawOverlayTexts(Panel& p, const StepOverlay& o) {
    std::vector<PlacedText> placed;
    const size_t count = std::min(o.texts.size(), ReplayRecorder::MAX_TEXTS);
    for (size_t i = 0; i < count; ++i) {
        const TextCall& t = o.texts[i];
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || !p.Inside(t.x, t.y)) continue;
        const std::string text = CleanUtf8(t.text.substr(0, ReplayRecorder::MAX_TEXT_BYTES));
        const auto [size, w, h] = TextExtentPx(t, text, p.Scale());
        const double x = p.X(t.x), y = PlaceBelow(placed, x, p.Y(t.y), w, h);
        placed.push_back({x, y, w, h});
        p.Rect(x - 2, y - h + 3, w + 4, h, "#0d1117", 0.75);
        p.Text(x, y, size, SvgColor(t.color), SvgOpacity(t.color), text);
    }
}

std::string Shown(size_t count) { return " (the first " + std::to_string(count) + " drawn)"; }

// The flown path goes beyond the world box (or off every scale): its
// drawing is clipped at the panel's edge.
bool LeavesPicture(const FlightResult& r) {
    auto outside = [](double x, double y) {
        return !(x >= WORLD_MIN && x <= WORLD_MAX && y >= WORLD_MIN && y <= WORLD_MAX);
    };
    for (const PathPoint& q : r.path)
        if (outside(q.x, q.y)) return true;
    return outside(r.final.x, r.final.y);
}

Box FlightBox(const Scenario& s, const FlightResult& r) {
    Box b;
    for (const PathPoint& q : r.path) b.Add(q.x, q.y);
    b.Add(s.start.x, s.start.y);
    b.Add(s.pad.x0, s.pad.y);
    b.Add(s.pad.x1, s.pad.y);
    const double lo = b.x0 - 60, hi = b.x1 + 60;
    for (const Vec2& g : s.ground)
        if (g.x >= lo && g.x <= hi) b.Add(g.x, g.y);
    for (const auto& rock : s.rocks)
        for (const Vec2& v : rock.vertices)
            if (v.x >= lo && v.x <= hi) b.Add(v.x, v.y);
    b.Grow(30, 100);
    b.ClipToWorld();
    return b;
}

// The overlay panel's world box: every segment, and every text as far as it
// is drawn, so no text is cut at the panel's edge. A text's size is in
// pixels, the box sets the pixels per unit: a few rounds settle both.
Box OverlayBox(const StepOverlay& o, double widthPx, double maxHeightPx) {
    Box b;
    for (const LineCall& l : o.lines) {
        b.Add(l.x0, l.y0);
        b.Add(l.x1, l.y1);
    }
    for (const TextCall& t : o.texts) b.Add(t.x, t.y);
    b.Grow(4, 30);
    for (int round = 0; round < 4 && !b.Empty(); ++round) {
        const double scale = std::min(widthPx / (b.x1 - b.x0), maxHeightPx / (b.y1 - b.y0));
        Box grown = b;
        for (const TextCall& t : o.texts) {
            if (!std::isfinite(t.x) || !std::isfinite(t.y)) continue;
            const TextExtent e = TextExtentPx(t, CleanUtf8(t.text).substr(0, 200), scale);
            grown.Add(t.x + (e.w + 8) / scale, t.y + (e.h + 2) / scale);  // the backing's margin
            grown.Add(t.x - 4 / scale, t.y - 6 / scale);
        }
        b = grown;
    }
    b.ClipToWorld();
    return b;
}

// A colour key below the panels: what the host draws, and what the
// plug-in's overlay draws in which of its colours. Returns its height.
double DrawLegend(std::ostringstream& out, double left, double top, double width,
                  bool withOverlay) {
    struct Entry {
        const char* kind;  // line, gradient, cross, lander, text
        std::vector<const char*> colors;
        const char* label;
    };
    const std::vector<Entry> host = {
        {"line", {"#ff7a1a"}, "path, engine on"},
        {"line", {"#7fb2ff"}, "path, coasting"},
        {"line", {"#ffd84a"}, "pad (tick: the target)"},
        {"lander", {"#e8e8e8"}, "lander at the end"},
        {"lander", {"#5ee0ff"}, "lander at the overlay's step"},
    };
    const std::vector<Entry> plugin = {
        {"line", {"#0000ff"}, "sensor rays"},
        {"cross", {"#ffffff"}, "grid: blocked cells"},
        {"cross", {"#00ff00", "#ffff00", "#0000ff"}, "grid: cells by wave stamp"},
        {"gradient", {"url(#legend-candidates)"}, "candidate manoeuvres"},
        {"line", {"#ff0000"}, "the chosen manoeuvre"},
        {"text", {"#ffff00", "#00ff00"}, "position; velocity and speed"},
    };
    char buf[512];
    out << "<g id=\"legend\" font-size=\"12\" fill=\"#c9d1d9\">\n";
    std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\" fill=\"#8b949e\">", left, top + 12);
    out << buf << "legend" << (withOverlay ? "; the overlay in the plug-in's own colours" : "")
        << "</text>\n";
    if (withOverlay)
        out << "<linearGradient id=\"legend-candidates\"><stop offset=\"0\" "
               "stop-color=\"#00ff00\"/>"
               "<stop offset=\"1\" stop-color=\"#ffff00\"/></linearGradient>\n";
    const double columnWidth = width / 3, rowHeight = 18;
    double y = top + 22;
    auto row = [&](const std::vector<Entry>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const double x = left + columnWidth * static_cast<double>(i % 3);
            const double cy = y + rowHeight * static_cast<double>(i / 3) + 9;
            double sx = x;
            for (const char* c : e.colors) {
                const std::string kind = e.kind;
                if (kind == "line")
                    std::snprintf(buf, sizeof buf,
                                  "<path d=\"M%.1f %.1fh22\" stroke=\"%s\" stroke-width=\"3\"/>\n",
                                  sx, cy, c);
                else if (kind == "gradient")
                    std::snprintf(buf, sizeof buf,
                                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"22\" height=\"3\" "
                                  "fill=\"%s\"/>\n",
                                  sx, cy - 1.5, c);
                else if (kind == "cross")
                    std::snprintf(buf, sizeof buf,
                                  "<path d=\"M%.1f %.1fl8 8m0 -8l-8 8\" stroke=\"%s\" "
                                  "stroke-width=\"1.5\"/>\n",
                                  sx, cy - 4, c);
                else if (kind == "lander")
                    std::snprintf(buf, sizeof buf,
                                  "<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\" "
                                  "stroke=\"#ffffff\"/>\n",
                                  sx + 7, cy - 7, sx + 1, cy + 5, sx + 13, cy + 5, c);
                else
                    std::snprintf(buf, sizeof buf,
                                  "<text x=\"%.1f\" y=\"%.1f\" font-family=\"monospace\" "
                                  "fill=\"%s\">%s</text>\n",
                                  sx, cy + 4, c, sx == x ? "xy" : "v");
                out << buf;
                sx += kind == "line" || kind == "gradient" ? 26 : kind == "text" ? 20 : 14;
            }
            std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\">", sx + 4, cy + 4);
            out << buf << e.label << "</text>\n";
        }
        y += rowHeight * static_cast<double>((entries.size() + 2) / 3);
    };
    row(host);
    if (withOverlay) row(plugin);
    out << "</g>\n";
    return y - top + 4;
}

}  // namespace

std::string RenderFlightSvg(const Scenario& s, const FlightResult& r) {
    const double width = 1100, left = 48, right = 20, top = 34;
    std::ostringstream body;
    char buf[512];
    const StepOverlay& o = r.overlay;
    const bool haveOverlay = o.step >= 0 && !(o.lines.empty() && o.texts.empty());

    Panel flight(body, FlightBox(s, r), left, top, width, 650);
    // Names are joined, not formatted into the buffer, so that a name of any
    // length (a NUL included) reaches the title whole.
    std::snprintf(buf, sizeof buf, "), t = %s; path orange with the engine on, blue coasting%s",
                  BoundedNumber(r.time, 2).c_str(),
                  LeavesPicture(r) ? "; it leaves the picture" : "");
    flight.Begin("flight", s.name + ": " + OutcomeName(r.outcome) + " (" + r.reason + buf);
    DrawTerrain(flight, s);
    DrawPath(flight, r);
    flight.Line(s.pad.CentreX() - 2, s.pad.y + 3, s.pad.CentreX() + 2, s.pad.y + 3, "#ffd84a", 1);
    if (haveOverlay) MarkStep(flight, r, o.step);
    DrawLander(flight, r.final.x, r.final.y, r.final.angle, r.finalControls.thrust, "#e8e8e8");
    flight.End();
    double bottom = top + flight.Height() + 20;

    if (haveOverlay) {
        Panel zoom(body, OverlayBox(o, width, 800), left, bottom + 34, width, 800);
        const size_t lines = o.LinesDrawn(), texts = o.TextsDrawn();
        const size_t linesShown = std::min(o.lines.size(), MAX_SVG_SEGMENTS);
        const size_t textsShown = std::min(o.texts.size(), ReplayRecorder::MAX_TEXTS);
        std::snprintf(buf, sizeof buf,
                      " at step %d (t = %s): %llu segments%s, %llu texts%s; the lander at that "
                      "step in cyan",
                      o.step, BoundedNumber(o.time, 3).c_str(),
                      static_cast<unsigned long long>(lines),
                      linesShown < lines ? Shown(linesShown).c_str() : "",
                      static_cast<unsigned long long>(texts),
                      textsShown < texts ? Shown(textsShown).c_str() : "");
        zoom.Begin("overlay", "overlay of " + r.aiName + buf);
        DrawTerrain(zoom, s);
        DrawOverlayLines(zoom, o);
        MarkStep(zoom, r, o.step);
        DrawOverlayTexts(zoom, o);
        zoom.End();
        bottom += 34 + zoom.Height() + 20;
    }
    bottom += DrawLegend(body, left, bottom, width, haveOverlay);

    std::ostringstream svg;
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
                  "<rect width=\"100%%\" height=\"100%%\" fill=\"#1b1f24\"/>\n",
                  width + left + right, bottom + 6, width + left + right, bottom + 6);
    svg << buf << body.str() << "</svg>\n";
    return svg.str();
}

}  // namespace sim
