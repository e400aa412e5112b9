// The scenario file: a valid one loads with defaults filling what it leaves
// out; a bad or missing one is refused in one line naming file and field.
#include "scenarios/scenario_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim_test_support.h"

namespace sim {
namespace {

// Writes small scenario files to temporary paths, loads them and checks the result or the refusal.
// Variant builds the text by changing one field of a valid file, WriteScenario stores it and
// returns the path, and LoadScenarioFile either yields a Scenario or throws ScenarioError. Because
// the path carries the case name, a message can be checked for naming the very file that was at
// fault.
std::string ScenarioFileName(const std::string& name) { return "sim_scenario_" + name + ".json"; }

// The name has to be unique among the cases, as it alone tells their files apart.
std::string WriteScenario(const std::string& name, const std::string& text) {
    return test::WriteTempFile(ScenarioFileName(name), text);
}

// A valid file with one piece replaced: key → raw JSON value ("" removes it).
std::string Variant(const std::string& key, const std::string& value) {
    // These five fields form a file that loads. The pad lies on the flat stretch from x 100 to
    // 140, and the start at (50, 100) is clear of the rock, so a case fails for its own change and
    // nothing else.
    const std::pair<std::string, std::string> fields[] = {
        {"name", R"("test")"},
        {"ground", R"([[-300, 0], [100, 0], [140, 0], [800, 20]])"},
        {"rocks", R"([[[0, 40], [20, 40], [20, 60], [0, 60]]])"},
        {"pad", R"({"x0": 100, "x1": 140, "y": 0})"},
        {"start", R"({"x": 50, "y": 100, "vx": 0, "vy": 0, "angle": 0})"},
    };
    std::string out = "{";
    // Stays true until a field has been written, so that dropping a leading one leaves no stray
    // comma.
    bool first = true;
    bool replaced = false;
    for (const auto& f : fields) {
        std::string v = f.second;
        if (f.first == key) {
            v = value;
            replaced = true;
        }
        if (v.empty()) continue;
        // The inner parentheses make a std::string first; without them two character pointers
        // would be added, which does not compile.
        out += (first ? "" : ", ") + ("\"" + f.first + "\": ") + v;
        first = false;
    }
    // A key outside the five, such as "rules" or "gravity", is appended. Nothing was dropped in
    // that case, so the comma always follows a field, but the value must not be empty.
    if (!replaced) out += ", \"" + key + "\": " + value;
    return out + "}";
}

TEST(ScenarioFile, AValidFileLoads) {
    const Scenario s = LoadScenarioFile(WriteScenario("valid", Variant("name", R"("ok")")));
    EXPECT_EQ(s.name, "ok");
    EXPECT_EQ(s.ground.size(), 4u);
    EXPECT_EQ(s.rocks.size(), 1u);
    // Midway between x0 and x1: (100 + 140) / 2.
    EXPECT_DOUBLE_EQ(s.pad.CentreX(), 120);
    EXPECT_DOUBLE_EQ(s.rules.timeStep, 1.0 / 60);  // defaults fill what the file leaves out
    EXPECT_DOUBLE_EQ(s.rules.sensorRange, 100);
}

TEST(ScenarioFile, BadFilesAreRefusedNamingFileAndField) {
    struct Case {
        const char* name;
        std::string text;
        const char* mustMention;
    };
    // The ground must run from x -300 to 800 with x increasing, which the edge and order rows
    // break one at a time. In pad_on_slope the ground climbs from (140, 0) to (800, 20), about 7.9
    // at x 400 and 9.1 at 440, so a level pad at 12 cannot lie on it. The start_in_rock point (10,
    // 50) is inside the square from (0, 40) to (20, 60). Misspelt keys are refused instead of
    // silently leaving a default in force.
    const Case cases[] = {
        {"not_json", "{ \"ground\": [", "not valid JSON"},
        {"not_object", "[1, 2]", "(top level)"},
        {"no_ground", Variant("ground", ""), "'ground': missing"},
        {"ground_type", Variant("ground", "5"), "'ground': expected an array"},
        {"ground_point", Variant("ground", R"([[-300, 0], ["x", 0], [800, 0]])"), "'ground[1][0]'"},
        {"ground_short_point", Variant("ground", R"([[-300, 0], [3], [800, 0]])"), "'ground[1]'"},
        {"ground_left_edge", Variant("ground", R"([[-200, 0], [800, 0]])"), "'ground[0].x'"},
        {"ground_right_edge", Variant("ground", R"([[-300, 0], [700, 0]])"), "'ground[1].x'"},
        {"ground_order", Variant("ground", R"([[-300, 0], [200, 0], [150, 0], [800, 0]])"),
         "'ground[2].x'"},
        {"no_pad", Variant("pad", ""), "'pad': missing"},
        {"pad_x0_missing", Variant("pad", R"({"x1": 140, "y": 0})"), "'pad.x0': missing"},
        {"pad_x0_string", Variant("pad", R"({"x0": "100", "x1": 140, "y": 0})"),
         "'pad.x0': expected a number"},
        {"pad_in_air", Variant("pad", R"({"x0": 100, "x1": 140, "y": 5})"),
         "'pad.y': the pad is not on the ground"},
        {"pad_on_slope", Variant("pad", R"({"x0": 400, "x1": 440, "y": 12})"), "'pad.y'"},
        {"pad_reversed", Variant("pad", R"({"x0": 140, "x1": 100, "y": 0})"), "'pad.x1'"},
        {"no_start", Variant("start", ""), "'start': missing"},
        {"start_y_null", Variant("start", R"({"x": 50, "y": null})"),
         "'start.y': expected a number"},
        {"start_in_rock", Variant("start", R"({"x": 10, "y": 50})"), "inside rocks[0]"},
        {"start_underground", Variant("start", R"({"x": 50, "y": -5})"), "'start.y'"},
        {"start_outside_box", Variant("start", R"({"x": 900, "y": 50})"), "'start'"},
        {"rock_two_points", Variant("rocks", R"([[[0, 40], [20, 40]]])"), "'rocks[0]'"},
        {"rules_step", Variant("rules", R"({"time_step": -1})"), "'rules.time_step'"},
        {"rules_range_type", Variant("rules", R"({"sensor_range": "far"})"),
         "'rules.sensor_range'"},
        {"unknown_field", Variant("gravity", "1.63"), "'gravity': unknown field"},
        {"unknown_pad_field", Variant("pad", R"({"x0": 100, "x1": 140, "y": 0, "width": 40})"),
         "'pad.width': unknown field"},
        {"unknown_start_field", Variant("start", R"({"x": 50, "y": 100, "agle": 0.5})"),
         "'start.agle': unknown field"},
        {"unknown_rules_field", Variant("rules", R"({"max_landing_sped": 1})"),
         "'rules.max_landing_sped': unknown field"},
        {"name_type", Variant("name", "7"), "'name'"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteScenario(c.name, c.text);
        try {
            LoadScenarioFile(path);
            // Unlike FAIL this does not return, so the remaining rows still run after one is
            // wrongly accepted.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ScenarioError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find(c.mustMention), std::string::npos) << c.name << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.name << ": one line";
        }
    }
}

TEST(ScenarioFile, MissingFileIsNamed) {
    const std::string path = test::TempPath(ScenarioFileName("does_not_exist"));
    // A file left at this path would defeat the test. The result is ignored because the file is
    // normally not there.
    std::remove(path.c_str());
    try {
        LoadScenarioFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

}  // namespace
}  // namespace sim
