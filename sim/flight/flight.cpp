#include "flight/flight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/sha256.h"
#include "base/text_safety.h"
#include "flight/perturbation.h"
#include "flight/tick_inputs.h"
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

// Marks who runs around every call into the plug-in. The stdout watch looks
// right after a call returns, while the record still names that call.
class CallMarks {
public:
    explicit CallMarks(FlightProgress& progress) : progress_(progress) {}
    void Calling(FlightProgress::Call call) {
        progress_.call.store(call, std::memory_order_relaxed);
    }
    void CallingTick(long step) {
        Calling(FlightProgress::TICK);
        progress_.step.store(step, std::memory_order_relaxed);
    }
    void Returned() {
        if (progress_.betweenCalls) progress_.betweenCalls(progress_);
        progress_.call.store(FlightProgress::HOST_FLIGHT, std::memory_order_relaxed);
    }

private:
    FlightProgress& progress_;
};

// The plug-in's name, cut to MAX_AI_NAME_BYTES, with the length and hash of
// a longer one. Reading it reads the plug-in's memory: part of its call.
void TakeName(const char* name, FlightResult* r) {
    if (!name) return;
    const size_t length = std::strlen(name);
    r->aiNameBytes = length;
    r->aiName = CutUtf8(std::string(name, std::min(length, MAX_AI_NAME_BYTES)), MAX_AI_NAME_BYTES);
    if (length > MAX_AI_NAME_BYTES) {
        Sha256 hash;
        hash.Update(name, length);
        r->aiNameSha256 = hash.HexDigest();
    }
}

// Before the first step: the callbacks, the name, Init.
void StartPlugin(Plugin& plugin, CallMarks& calls, FlightResult* r) {
    calls.Returned();  // from loading the plug-in, which runs its code too
    calls.Calling(FlightProgress::SET_CALLBACKS);
    plugin.setCallbackFunctions(RecorderTextCallback(), RecorderLineCallback());
    calls.Returned();
    calls.Calling(FlightProgress::NAME);
    TakeName(plugin.getName(), r);
    calls.Returned();
    calls.Calling(FlightProgress::INIT);
    plugin.init();
    calls.Returned();
}

// After the last step: Cleanup, and the callbacks cleared.
void StopPlugin(Plugin& plugin, CallMarks& calls) {
    calls.Calling(FlightProgress::CLEANUP);
    plugin.cleanup();
    calls.Returned();
    calls.Calling(FlightProgress::SET_CALLBACKS);
    plugin.setCallbackFunctions(nullptr, nullptr);
    calls.Returned();
}

// The world the lander flies in: the terrain, and the scenario's conditions
// on top of the plug-in's own model of it.
struct FlightWorld {
    FlightWorld(const Scenario& scenario, const std::string& flightName)
        : terrain(scenario),
          perturbed(!NoConditions(scenario.conditions)),
          conditions(scenario.conditions, flightName, scenario.rules.timeStep) {}
    const World terrain;
    // Without conditions the world is the plug-in's own model, untouched.
    const bool perturbed;
    PerturbedWorld conditions;
};

// What the plug-in is told at the lander's state `s`.
TickInputs MeasureInputs(const Scenario& scenario, FlightWorld& world, const LanderState& s) {
    TickInputs in;
    in.x = static_cast<float>(s.x);
    in.y = static_cast<float>(s.y);
    in.vx = static_cast<float>(s.vx);
    in.vy = static_cast<float>(s.vy);
    in.angle = static_cast<float>(s.angle);
    in.targetX = static_cast<float>(scenario.pad.CentreX());
    in.targetY = static_cast<float>(scenario.pad.y);
    const double range = scenario.rules.sensorRange;
    in.sensors = world.terrain.SensorReadings({s.x, s.y}, range);
    if (world.perturbed) world.conditions.PerturbReadings(in.sensors, range);
    return in;
}

// One step of the trace: what went in, what came out, what was drawn.
TraceRow TraceRowOf(long step, double time, const TickInputs& inputs, const uint8_t out[3],
                    const OverlayRecorder& recorder) {
    TraceRow row;
    row.step = static_cast<int>(step);
    row.time = time;
    const std::array<float, TICK_INPUT_COUNT> in = TickInputArray(inputs);
    std::copy(in.begin(), in.end(), row.inputs);
    std::copy(out, out + 3, row.outputs);
    row.texts = static_cast<uint32_t>(recorder.LastTextCount());
    row.lines = static_cast<uint32_t>(recorder.LastLineCount());
    row.overlayHash = recorder.LastHash();
    return row;
}

// The step from time `t` that met the terrain: the lander's velocity and
// attitude at the moment of contact, its position on the terrain, and the
// judgement of the touchdown.
void TouchDown(const Scenario& scenario, const Contact& contact, const Controls& c,
               const Dynamics& dynamics, double t, LanderState* s, FlightResult* r) {
    Vec2 point;
    const double tc = ContactTime(*s, c, scenario.rules.timeStep, dynamics, contact, &point);
    *s = Advance(*s, c, tc, dynamics);
    s->x = point.x;
    s->y = point.y;
    if (c.thrust) r->thrustTime += tc;
    r->time = t + tc;
    r->touched = true;
    r->touchdown = {s->x,  s->y, s->vx, s->vy, s->angle, std::sqrt(s->vx * s->vx + s->vy * s->vy),
                    false, false};
    Judge(scenario, contact, r);
}

// Moves the lander through the step from time `t` under the controls that
// act in it; true when the flight ends in it (contact, or out of the box).
bool MoveOneStep(const Scenario& scenario, const World& terrain, const Controls& c,
                 const Dynamics& dynamics, double t, LanderState* s, FlightResult* r) {
    const double dt = scenario.rules.timeStep;
    const LanderState next = Advance(*s, c, dt, dynamics);
    const Contact contact = terrain.Sweep({s->x, s->y}, {next.x, next.y});
    if (contact.hit) {
        TouchDown(scenario, contact, c, dynamics, t, s, r);
        return true;
    }
    *s = next;
    if (c.thrust) r->thrustTime += dt;
    if (InsideWorldBox(*s)) return false;
    r->outcome = Outcome::OutOfBounds;
    r->reason = "left the world box";
    r->time = t + dt;
    return true;
}

// One Tick per step until the flight ends; the lander's last state.
LanderState FlySteps(Plugin& plugin, const Scenario& scenario, const FlightOptions& options,
                     CallMarks& calls, OverlayRecorder& recorder, FlightResult* r) {
    const double dt = scenario.rules.timeStep;
    const long maxSteps = static_cast<long>(std::ceil(scenario.rules.timeLimit / dt - 1e-9));
    FlightWorld world(scenario, options.flightName);
    LanderState s{scenario.start.x, scenario.start.y, scenario.start.vx, scenario.start.vy,
                  scenario.start.angle};
    TickClock tickClock;
    for (long k = 0;; ++k) {
        const double t = k * dt;
        if (k >= maxSteps) {
            r->outcome = Outcome::Timeout;
            r->reason = "time limit reached";
            r->time = maxSteps * dt;
            break;
        }
        const TickInputs inputs = MeasureInputs(scenario, world, s);
        // The plug-in writes all three bytes; zeros stand if it does not.
        uint8_t out[3] = {0, 0, 0};
        recorder.BeginStep(static_cast<int>(k), t);
        calls.CallingTick(k);
        tickClock.Start();
        CallTick(plugin.tick, inputs, out);
        tickClock.Stop();
        calls.Returned();
        recorder.EndStep();
        r->steps = static_cast<int>(k + 1);
        if (options.keepTrace) r->trace.push_back(TraceRowOf(k, t, inputs, out, recorder));

        // What the plug-in wrote, and what acts now (later, with latency).
        const Controls written{out[0] != 0, out[1] != 0, out[2] != 0};
        const Controls c = world.perturbed ? world.conditions.Delay(written) : written;
        const Dynamics dynamics = world.perturbed ? world.conditions.NextStep() : Dynamics{};
        r->finalControls = c;
        if (options.keepPath) r->path.push_back({s.x, s.y, c.thrust, s.angle});
        if (MoveOneStep(scenario, world.terrain, c, dynamics, t, &s, r)) break;
    }
    r->tickTiming = tickClock.Timing();
    return s;
}

}  // namespace

FlightResult Fly(Plugin& plugin, const Scenario& scenario, const FlightOptions& options) {
    FlightProgress unwatched;
    CallMarks calls(options.progress ? *options.progress : unwatched);
    FlightResult r;
    r.scenario = scenario.name;
    OverlayRecorder recorder(options.overlayStep, options.keepOverlay, options.keepTrace);
    recorder.SetStepObserver(options.onStep);
    SetActiveRecorder(&recorder);
    StartPlugin(plugin, calls, &r);
    r.final = FlySteps(plugin, scenario, options, calls, recorder, &r);
    if (options.keepPath)
        r.path.push_back({r.final.x, r.final.y, r.finalControls.thrust, r.final.angle});
    StopPlugin(plugin, calls);
    SetActiveRecorder(nullptr);
    if (options.keepOverlay) r.overlay = recorder.Chosen();
    return r;
}

}  // namespace sim
