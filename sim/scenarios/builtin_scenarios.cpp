// The built-in scenarios as one table of data: each row is what a scenario
// file would say, so adding a course means adding a row.
#include "scenarios/builtin_scenarios.h"

namespace sim {

namespace {

// The host rules are left at their defaults for every built-in scenario.
struct BuiltinRow {
    const char* name;
    const char* description;
    // Points run left to right from x = -300 to x = 800, as ValidateScenario demands. Each row
    // also puts a ground point at both pad edges, at the pad's height, which keeps the pad flat on
    // the ground.
    std::vector<Vec2> ground;
    // Written as x0, x1, y: {300, 340, 30} is a pad from x = 300 to x = 340 at height 30.
    Pad pad;
    // The first two numbers are the position x, y, which must lie above the ground and outside
    // every rock.
    LanderStart start;
    // Empty in the open courses. In "overhang" the roof's underside is at y = 55 and the pad at y
    // = 20, which leaves a gap of 35 units to fly through.
    std::vector<Polygon> rocks;
};

// In listing order; the first row is the default scenario.
const std::vector<BuiltinRow>& Table() {
    // Built on the first call and shared by reference afterwards, so it does not depend on the
    // order in which other files' globals are initialised. Since C++11 this first construction is
    // also thread-safe.
    static const std::vector<BuiltinRow> table = {
        {"default",
         "Rolling ground; the pad lies 240 units to the right, behind a hill.",
         {{-300, 40},
          {-100, 60},
          {0, 50},
          {60, 70},
          {120, 45},
          {180, 95},
          {230, 60},
          {280, 30},
          {300, 30},
          {340, 30},
          {380, 60},
          {450, 40},
          {550, 85},
          {650, 50},
          {800, 60}},
         {300, 340, 30},
         {80, 160, 0, 0, 0},
         {}},
        {"flat",
         "Flat ground; the pad lies 100 units to the right.",
         {{-300, 0}, {190, 0}, {230, 0}, {800, 0}},
         {190, 230, 0},
         {110, 100, 0, 0, 0},
         {}},
        {"hills",
         "Steep hills; the pad lies in a valley between two peaks.",
         {{-300, 20},
          {-50, 40},
          {20, 110},
          {80, 40},
          {150, 160},
          {210, 70},
          {240, 50},
          {270, 50},
          {300, 140},
          {360, 60},
          {430, 180},
          {520, 50},
          {800, 30}},
         {240, 270, 50},
         {40, 220, 0, 0, 0},
         {}},
        {"canyon",
         "The pad lies at the bottom of a narrow canyon 140 units deep.",
         {{-300, 150},
          {150, 150},
          {250, 150},
          {285, 20},
          {295, 10},
          {325, 10},
          {335, 20},
          {365, 150},
          {800, 150}},
         {295, 325, 10},
         {120, 230, 0, 0, 0},
         {}},
        {"overhang",
         "A rock roof hangs over the pad; the way in is from the left.",
         {{-300, 20}, {280, 20}, {330, 20}, {350, 40}, {360, 120}, {800, 120}},
         {280, 330, 20},
         {120, 140, 0, 0, 0},
         {{{{250, 55}, {345, 55}, {362, 110}, {355, 125}, {250, 65}}}}},
        {"cave",
         "The pad lies inside a cave whose mouth opens to the left.",
         {{-300, 10}, {340, 10}, {380, 10}, {500, 10}, {520, 160}, {800, 160}},
         {340, 380, 10},
         {150, 90, 0, 0, 0},
         {{{{280, 45}, {520, 45}, {520, 160}, {280, 160}}}}},
        {"cliff",
         "The pad lies on top of a sheer cliff, 130 units above the start's ground.",
         {{-300, 20}, {250, 20}, {252, 150}, {280, 150}, {320, 150}, {800, 150}},
         {280, 320, 150},
         {100, 60, 0, 0, 0},
         {}},
    };
    return table;
}

}  // namespace

// Keeps the table's order, so reordering rows changes which name comes first and thereby the
// default.
std::vector<std::string> BuiltinScenarioNames() {
    std::vector<std::string> names;
    for (const BuiltinRow& row : Table()) names.push_back(row.name);
    return names;
}

// The match is exact, including case, as in BuiltinScenario, so a name accepted here is also found
// there.
bool IsBuiltinScenario(const std::string& name) {
    for (const BuiltinRow& row : Table())
        if (name == row.name) return true;
    return false;
}

// Fills a fresh Scenario with copies of the row's data, so a caller may change the result without
// touching the shared table. Fields not copied here, the rules among them, keep the values a new
// Scenario has.
Scenario BuiltinScenario(const std::string& name) {
    for (const BuiltinRow& row : Table()) {
        if (name != row.name) continue;
        Scenario s;
        // Must be set before the validation below, which builds its error label from it, as in
        // "built-in scenario cave".
        s.name = row.name;
        s.description = row.description;
        s.ground = row.ground;
        s.rocks = row.rocks;
        s.pad = row.pad;
        s.start = row.start;
        // Checked on every use, so a bad row fails the first test that asks for it.
        ValidateScenario(s, "built-in scenario " + s.name);
        return s;
    }
    // Reached only when no row has the name; a matching row either returns or throws from
    // ValidateScenario.
    throw ScenarioError("unknown scenario '" + name + "'");
}

}  // namespace sim
