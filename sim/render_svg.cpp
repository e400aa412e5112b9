/*
 * Draws a finished flight as one SVG picture: a panel of the whole flight and, below it, an
 * enlarged panel of the plug-in's overlay at one step if there is any. For each panel a box in
 * world units is fitted around what matters, and Panel maps that box to pixels. The drawing
 * functions append elements to a shared stream, so what is drawn later covers what came before.
 * The picture's height depends on the panels, so their output is collected first and the enclosing
 * svg element is written around it at the end.
 */
#include "render_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "text_safety.h"

namespace sim {

// Drops the alpha byte, which SVG takes separately as an opacity: 0x80FF7A1A gives "#ff7a1a". The
// buffer fits exactly '#', six digits and the terminator.
std::string SvgColor(uint32_t argb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(argb & 0xFFFFFFu));
    return buf;
}

// The top byte as 0 to 1: 0x80 gives 128 / 255, about 0.502.
double SvgOpacity(uint32_t argb) { return (argb >> 24) / 255.0; }

namespace {

// A bounding box that starts inside out, so the first finite point added sets all four sides.
struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(double x, double y) {
        // A single infinite coordinate would otherwise make the box, and with it the panel's
        // scale, useless.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    bool Empty() const { return x0 > x1; }
    // Adds the margin first, then widens a side that is still too short about its centre: 20 units
    // with margin 30 become 80, then 100 for a minimum of 100. A box without points ends up
    // centred on the origin at the minimum size, so the scale never divides by zero here.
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
    // Runs after Grow so that the margin does not show space beyond the world; near an edge the
    // box may therefore end up smaller than Grow's minimum.
    void ClipToWorld() {
        x0 = std::max(x0, WORLD_MIN), y0 = std::max(y0, WORLD_MIN);
        x1 = std::min(x1, WORLD_MAX), y1 = std::min(y1, WORLD_MAX);
    }
};

// printf into a string of whatever length it takes: a plug-in's
// coordinates or a scenario's time can be any double, and "%.2f" of 1e300
// alone is 300 characters.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring call uses up `args`, so the writing call needs a copy of its own.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A formatting error gives an empty string. The size excludes the terminator, which the second
    // call writes in the place the string reserves for it.
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

// One panel: a world box mapped onto a pixel rectangle, y up.
class Panel {
public:
    // The world box must have a width and height above zero. One scale serves both axes, so shapes
    // keep their proportions: a box of 200 by 200 units at 1100 px wide would be 1100 px tall, so
    // a limit of 650 lowers the scale from 5.5 to 3.25 and the panel becomes 650 px wide too.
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
    double X(double x) const { return left_ + (x - w_.x0) * scale_; }
    // SVG's y grows downwards, so the distance is taken from the top of the box.
    double Y(double y) const { return top_ + (w_.y1 - y) * scale_; }

    // Opens a group clipped to the panel, which End must close. `id` has to be unique within the
    // picture, as the group finds its clip path by it. The title stands 6 px above the frame, so
    // the caller must leave room there.
    void Begin(const std::string& id, const std::string& title) {
        out_ << Format("<clipPath id=\"%s\"><rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
                      "height=\"%.2f\"/></clipPath>\n"
                      "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"#0d1117\" "
                      "stroke=\"#555\"/>\n"
                      "<text x=\"%.2f\" y=\"%.2f\" fill=\"#ddd\" font-size=\"14\">%s</text>\n<g "
                      "clip-path=\"url(#%s)\">\n",
                      id.c_str(), left_, top_, width_, height_, left_, top_, width_, height_, left_,
                      top_ - 6, XmlText(title).c_str(), id.c_str());
    }
    void End() { out_ << "</g>\n"; }

    void Polygon(const std::vector<Vec2>& pts, const char* fill, const char* stroke) {
        out_ << "<polygon fill=\"" << fill << "\" stroke=\"" << stroke
             << "\" stroke-width=\"1\" points=\"";
        Points(pts);
        out_ << "\"/>\n";
    }
    void Polyline(const std::vector<Vec2>& pts, const std::string& stroke, double width,
                  double opacity = 1) {
        out_ << "<polyline fill=\"none\" stroke=\"" << stroke << "\" stroke-width=\"" << width
             << "\" stroke-opacity=\"" << opacity << "\" stroke-linejoin=\"round\" points=\"";
        Points(pts);
        out_ << "\"/>\n";
    }
    // End points are in world units but the width is in pixels, so a line stays equally thick at
    // any scale.
    void Line(double x0, double y0, double x1, double y1, const std::string& stroke, double width,
              double opacity = 1) {
        out_ << Format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                      "stroke-width=\"%.2f\" stroke-opacity=\"%.3f\"/>\n",
                      X(x0), Y(y0), X(x1), Y(y1), stroke.c_str(), width, opacity);
    }
    // The text is streamed after the formatted tag instead of passing through %s, and xml:space
    // keeps runs of spaces as they are.
    void Text(double x, double y, double sizePx, const std::string& fill, double opacity,
              const std::string& text) {
        out_ << Format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" font-family=\"monospace\" "
                      "fill=\"%s\" fill-opacity=\"%.3f\" xml:space=\"preserve\">",
                      X(x), Y(y), sizePx, fill.c_str(), opacity)
             << XmlText(text) << "</text>\n";
    }

private:
    void Points(const std::vector<Vec2>& pts) {
        for (const Vec2& p : pts) out_ << Format("%.2f,%.2f ", X(p.x), Y(p.y));
    }

    std::ostringstream& out_;
    Box w_;
    double left_, top_, scale_ = 1, width_ = 0, height_ = 0;
};

void DrawTerrain(Panel& p, const Scenario& s) {
    std::vector<Vec2> ground = s.ground;
    // Closes the ground line along the bottom of the world, right corner first, which suits a
    // ground listed from left to right.
    ground.push_back({WORLD_MAX, WORLD_MIN});
    ground.push_back({WORLD_MIN, WORLD_MIN});
    p.Polygon(ground, "#3a3f47", "#9aa3ad");
    for (const auto& rock : s.rocks) p.Polygon(rock.vertices, "#4a4038", "#b7a38f");
    p.Line(s.pad.x0, s.pad.y, s.pad.x1, s.pad.y, "#ffd84a", 4);
}

void DrawPath(Panel& p, const FlightResult& r) {
    // Runs of equal thrust as one polyline each.
    size_t i = 0;
    // A segment takes the colour of the point it starts from, and neighbouring runs share a point
    // so the path has no gaps. Flags on, on, off, off give an orange run over points 0 to 2 and a
    // blue one over 2 to 3. The inner loop's first test always holds, so each run moves on by at
    // least one point.
    while (i + 1 < r.path.size()) {
        const bool thrust = r.path[i].thrust;
        std::vector<Vec2> run{{r.path[i].x, r.path[i].y}};
        size_t j = i;
        while (j + 1 < r.path.size() && r.path[j].thrust == thrust) {
            ++j;
            run.push_back({r.path[j].x, r.path[j].y});
        }
        p.Polyline(run, thrust ? "#ff7a1a" : "#7fb2ff", 2);
        i = j;
    }
}

void DrawLander(Panel& p, const LanderState& s, bool thrust) {
    // At 3.25 px a unit, 9 px would be 2.77 units, so the minimum of 3 applies; at 1 px a unit the
    // size is 9.
    const double size = std::max(3.0, 9.0 / p.Scale());            // world units, at least 9 px
    const double ux = -std::sin(s.angle), uy = std::cos(s.angle);  // thrust axis, "up"
    const double sx = uy, sy = -ux;                                // sideways
    // The lander's position is the middle of its base, so a landed lander
    // stands on the ground rather than half inside it.
    std::vector<Vec2> body{{s.x + ux * size * 1.5, s.y + uy * size * 1.5},
                           {s.x + sx * size * 0.6, s.y + sy * size * 0.6},
                           {s.x - sx * size * 0.6, s.y - sy * size * 0.6}};
    // Drawn before the body, so the hull covers the flame's upper end.
    if (thrust) p.Line(s.x, s.y, s.x - ux * size * 0.9, s.y - uy * size * 0.9, "#ff7a1a", 3);
    p.Polygon(body, "#e8e8e8", "#ffffff");
}

void DrawOverlay(Panel& p, const StepOverlay& o) {
    for (const LineCall& l : o.lines)
        p.Line(l.x0, l.y0, l.x1, l.y1, SvgColor(l.color), 1, SvgOpacity(l.color));
    for (const TextCall& t : o.texts)
        p.Text(t.x, t.y, std::max(8.0, t.size * p.Scale()), SvgColor(t.color), SvgOpacity(t.color),
               t.text);
}

Box FlightBox(const Scenario& s, const FlightResult& r) {
    Box b;
    for (const PathPoint& q : r.path) b.Add(q.x, q.y);
    b.Add(s.start.x, s.start.y);
    b.Add(s.pad.x0, s.pad.y);
    b.Add(s.pad.x1, s.pad.y);
    // Terrain counts only within 60 units of the flight, start and pad, so distant ground does not
    // shrink the picture. The limits are fixed before any terrain is added; a flight between x 100
    // and 300 takes in vertices from 40 to 360.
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

Box OverlayBox(const StepOverlay& o) {
    Box b;
    for (const LineCall& l : o.lines) {
        b.Add(l.x0, l.y0);
        b.Add(l.x1, l.y1);
    }
    // Only a text's anchor counts, not its extent, so a long text may be clipped at the panel's
    // edge.
    for (const TextCall& t : o.texts) b.Add(t.x, t.y);
    b.Grow(4, 30);
    b.ClipToWorld();
    return b;
}

}  // namespace

std::string RenderFlightSvg(const Scenario& s, const FlightResult& r) {
    const double width = 1100, margin = 30;
    std::ostringstream body;

    Panel flight(body, FlightBox(s, r), margin, margin + 10, width, 650);
    // Names are joined, not formatted with %s, so that every byte of them
    // (a NUL included) reaches XmlText.
    flight.Begin("flight", s.name + ": " + OutcomeName(r.outcome) + " (" + r.reason + ")" +
                               Format(", t = %.2f, thrust path orange, coasting blue", r.time));
    DrawTerrain(flight, s);
    DrawPath(flight, r);
    flight.Line(s.pad.CentreX() - 2, s.pad.y + 3, s.pad.CentreX() + 2, s.pad.y + 3, "#ffd84a", 1);
    DrawLander(flight, r.final, r.finalControls.thrust);
    flight.End();
    double bottom = margin + 10 + flight.Height();

    const StepOverlay& o = r.overlay;
    // Without a recorded step, or with nothing drawn in it, the picture ends after the flight
    // panel.
    if (o.step >= 0 && !(o.lines.empty() && o.texts.empty())) {
        Box box = OverlayBox(o);
        Panel zoom(body, box, margin, bottom + 40, width, 800);
        zoom.Begin("overlay", "overlay of " + r.aiName +
                                  Format(" at step %d (t = %.3f): %llu segments, %llu texts", o.step,
                                         o.time, static_cast<unsigned long long>(o.lines.size()),
                                         static_cast<unsigned long long>(o.texts.size())));
        DrawTerrain(zoom, s);
        DrawOverlay(zoom, o);
        zoom.End();
        // The same 40 px as in the panel's position above; they leave room for its title.
        bottom += 40 + zoom.Height();
    }

    std::ostringstream svg;
    // With a flight panel 650 px tall and no overlay, `bottom` is 690 and the picture measures
    // 1160 by 720.
    svg << Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
                  "<rect width=\"100%%\" height=\"100%%\" fill=\"#1b1f24\"/>\n",
                  width + 2 * margin, bottom + margin, width + 2 * margin, bottom + margin)
        << body.str() << "</svg>\n";
    return svg.str();
}

}  // namespace sim
