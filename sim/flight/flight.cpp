#include "flight/flight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/sha256.h"
#include "base/text_safety.h"
#include "flight/perturbation.h"
#include "scenarios/world.h"

namespace sim {

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Landed:
            return "landed";
        case Outcome::Crashed:
            return "crashed";
        case Outcome::OutOfBounds:
            return "out_of_bounds";
        case Outcome::Timeout:
            return "timeout";
    }
    return "?";
}

namespace {

bool InsideWorldBox(const LanderState& s) {
    return s.x >= WORLD_MIN && s.x <= WORLD_MAX && s.y >= WORLD_MIN && s.y <= WORLD_MAX;
}

void Judge(const Scenario& scenario, const Contact& contact, FlightResult* r) {
    Touchdown& t = r->touchdown;
    const Rules& rules = scenario.rules;
    const double tilt = std::fabs(std::remainder(t.angle, 2.0 * TURN_RATE));
    char buf[160];
    t.rock = contact.surface == Surface::Rock;
    t.onPad = !t.rock && t.x >= scenario.pad.x0 && t.x <= scenario.pad.x1;
    r->outcome = Outcome::Crashed;
    if (t.rock) {
        r->reason = "hit rock";
    } else if (!t.onPad) {
        r->reason = "touched the ground off the pad";
    } else if (t.speed > rules.maxLandingSpeed) {
        std::snprintf(buf, sizeof buf, "touched the pad too fast (%.2f > %.2f)", t.speed,
                      rules.maxLandingSpeed);
        r->reason = buf;
    } else if (rules.maxTilt >= 0 && tilt > rules.maxTilt) {
        std::snprintf(buf, sizeof buf, "touched the pad tilted (%.2f > %.2f rad)", tilt,
                      rules.maxTilt);
        r->reason = buf;
    } else {
        r->outcome = Outcome::Landed;
        r->reason = "on the pad";
    }
}

// The contact was found on the chord of the step; the lander really moves on
// a curve. Find the time at which the curve itself meets the touched edge's
// line, by bisection on the side of the line, so contact time and speed are
// exact rather than the chord's estimate. Near an edge's end, where the curve
// may cross the line beyond the edge, the chord's estimate stands.
double ContactTime(const LanderState& s, const Controls& c, double dt, const Dynamics& d,
                   const Contact& contact, Vec2* point) {
    const Vec2 a = contact.edge.a, b = contact.edge.b;
    const double ex = b.x - a.x, ey = b.y - a.y;
    auto side = [&](double t) {
        const LanderState p = Advance(s, c, t, d);
        return ex * (p.y - a.y) - ey * (p.x - a.x);
    };
    const double chordTime = contact.fraction * dt;
    *point = contact.point;
    const double s0 = side(0.0), s1 = side(dt);
    if (s0 == 0.0 || (s0 > 0) == (s1 > 0)) return chordTime;
    double lo = 0.0, hi = dt;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        ((side(mid) > 0) == (s0 > 0) ? lo : hi) = mid;
    }
    const LanderState p = Advance(s, c, hi, d);
    const double len2 = ex * ex + ey * ey;
    const double u = ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
    if (u < 0.0 || u > 1.0) return chordTime;
    *point = {a.x + u * ex, a.y + u * ey};  // on the edge, not a rounding error away
    return hi;
}

}  // namespace

FlightResult Fly(Plugin& plugin, const Scenario& scenario, const FlightOptions& options) {
    FlightProgress unwatched;
    FlightProgress& progress = options.progress ? *options.progress : unwatched;
    // Around every call into the plug-in: who runs. The stdout watch looks
    // right after a call returns, while the record still names that call.
    auto calling = [&progress](FlightProgress::Call call) {
        progress.call.store(call, std::memory_order_relaxed);
    };
    auto returned = [&progress]() {
        if (progress.betweenCalls) progress.betweenCalls(progress);
        progress.call.store(FlightProgress::HOST_FLIGHT, std::memory_order_relaxed);
    };
    const Rules& rules = scenario.rules;
    const World world(scenario);
    const double dt = rules.timeStep;
    const long maxSteps = static_cast<long>(std::ceil(rules.timeLimit / dt - 1e-9));
    const float targetX = static_cast<float>(scenario.pad.CentreX());
    const float targetY = static_cast<float>(scenario.pad.y);

    FlightResult r;
    r.scenario = scenario.name;
    OverlayRecorder recorder(options.overlayStep, options.keepOverlay, options.keepTrace);
    recorder.SetStepObserver(options.onStep);
    SetActiveRecorder(&recorder);
    returned();  // from loading the plug-in, which runs its code too
    calling(FlightProgress::SET_CALLBACKS);
    plugin.setCallbackFunctions(RecorderTextCallback(), RecorderLineCallback());
    returned();
    calling(FlightProgress::NAME);
    const char* name = plugin.getName();
    // Reading the name reads the plug-in's memory: part of its call.
    if (name) {
        const size_t length = std::strlen(name);
        r.aiNameBytes = length;
        r.aiName =
            CutUtf8(std::string(name, std::min(length, MAX_AI_NAME_BYTES)), MAX_AI_NAME_BYTES);
        if (length > MAX_AI_NAME_BYTES) {
            Sha256 hash;
            hash.Update(name, length);
            r.aiNameSha256 = hash.HexDigest();
        }
    }
    returned();
    calling(FlightProgress::INIT);
    plugin.init();
    returned();

    // Without conditions the world is the plug-in's own model, untouched.
    const bool perturbed = !NoConditions(scenario.conditions);
    PerturbedWorld perturbation(scenario.conditions, options.flightName, dt);

    LanderState s{scenario.start.x, scenario.start.y, scenario.start.vx, scenario.start.vy,
                  scenario.start.angle};
    bool ended = false;
    TickClock tickClock;
    for (long k = 0; !ended; ++k) {
        const double t = k * dt;
        if (k >= maxSteps) {
            r.outcome = Outcome::Timeout;
            r.reason = "time limit reached";
            r.time = maxSteps * dt;
            break;
        }
        std::array<float, 8> sensors = world.SensorReadings({s.x, s.y}, rules.sensorRange);
        if (perturbed) perturbation.PerturbReadings(sensors, rules.sensorRange);
        float in[15] = {static_cast<float>(s.x),
                        static_cast<float>(s.y),
                        static_cast<float>(s.vx),
                        static_cast<float>(s.vy),
                        static_cast<float>(s.angle),
                        targetX,
                        targetY};
        for (int i = 0; i < 8; ++i) in[7 + i] = sensors[i];
        // The plug-in writes all three bytes; zeros stand if it does not.
        uint8_t out[3] = {0, 0, 0};
        recorder.BeginStep(static_cast<int>(k), t);
        calling(FlightProgress::TICK);
        progress.step.store(k, std::memory_order_relaxed);
        tickClock.Start();
        plugin.tick(0, in[0], in[1], in[2], in[3], in[4], in[5], in[6], sensors.data(), 0, &out[0],
                    &out[1], &out[2]);
        tickClock.Stop();
        returned();
        recorder.EndStep();
        r.steps = static_cast<int>(k + 1);
        if (options.keepTrace) {
            TraceRow row;
            row.step = static_cast<int>(k);
            row.time = t;
            for (int i = 0; i < 15; ++i) row.inputs[i] = in[i];
            for (int i = 0; i < 3; ++i) row.outputs[i] = out[i];
            row.texts = static_cast<uint32_t>(recorder.LastTextCount());
            row.lines = static_cast<uint32_t>(recorder.LastLineCount());
            row.overlayHash = recorder.LastHash();
            r.trace.push_back(row);
        }

        // What the plug-in wrote, and what acts now (later, with latency).
        const Controls written{out[0] != 0, out[1] != 0, out[2] != 0};
        const Controls c = perturbed ? perturbation.Delay(written) : written;
        const Dynamics dynamics = perturbed ? perturbation.NextStep() : Dynamics{};
        r.finalControls = c;
        if (options.keepPath) r.path.push_back({s.x, s.y, c.thrust, s.angle});
        const LanderState next = Advance(s, c, dt, dynamics);
        const Contact contact = world.Sweep({s.x, s.y}, {next.x, next.y});
        if (contact.hit) {
            // Velocity and attitude at the moment of contact, position on the
            // terrain.
            Vec2 point;
            const double tc = ContactTime(s, c, dt, dynamics, contact, &point);
            s = Advance(s, c, tc, dynamics);
            s.x = point.x;
            s.y = point.y;
            if (c.thrust) r.thrustTime += tc;
            r.time = t + tc;
            r.touched = true;
            r.touchdown = {s.x,   s.y,  s.vx, s.vy, s.angle, std::sqrt(s.vx * s.vx + s.vy * s.vy),
                           false, false};
            Judge(scenario, contact, &r);
            ended = true;
        } else {
            s = next;
            if (c.thrust) r.thrustTime += dt;
            if (!InsideWorldBox(s)) {
                r.outcome = Outcome::OutOfBounds;
                r.reason = "left the world box";
                r.time = t + dt;
                ended = true;
            }
        }
    }
    if (options.keepPath) r.path.push_back({s.x, s.y, r.finalControls.thrust, s.angle});
    r.final = s;
    r.tickTiming = tickClock.Timing();
    calling(FlightProgress::CLEANUP);
    plugin.cleanup();
    returned();
    calling(FlightProgress::SET_CALLBACKS);
    plugin.setCallbackFunctions(nullptr, nullptr);
    returned();
    SetActiveRecorder(nullptr);
    if (options.keepOverlay) r.overlay = recorder.Chosen();
    return r;
}

}  // namespace sim
