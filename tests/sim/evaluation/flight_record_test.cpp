// The record of a flight as this tool reads and writes it: bad lines refused
// with the problem named, every line it writes read back and written again
// to the same bytes, and one table of names that parse back.
#include "evaluation/flight_record.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "test_records.h"

namespace {

using nlohmann::json;
using sim::ErrorCause;
using sim::FailureKind;
using sim::FlightRecord;
using sim::RecordOutcome;

// Lines as batches and comparisons wrote them: a landing (with conditions),
// a crash, a job the plug-in did not fly, and a pair.
const char* const LANDED_LINE =
    R"REC({"ai_name":"vestrolank","conditions":{"wind":0.01},"failure":null,"final":{"angle":-0.0516754315488309,"vx":-0.17240176964086537,"vy":-2.8499113583551052,"x":336.2850143184731,"y":30.0},"generator":null,"job":"default","key":"scenario default conditions {\"wind\":0.01} scenario_sha256 4268e1bfcb4840fa3a99f982f246b6fedc86007691fd38dcba7421b105c29b9c plugin c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","kind":null,"lander_sim":{"commit":"3c314a676ed9","sha256":"4563d0530c32f0294dbad1d3de65f26642aed734b95bd64c9b4bc7d9a3f5c423","version":"0.1"},"outcome":"landed","pad":{"x0":300.0,"x1":340.0,"y":30.0},"plugin":{"path":"/work/ref/build/release/plugin/ai_interface.so","sha256":"c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","size":67144},"reason":"on the pad","rules":{"max_landing_speed":3.0,"max_tilt":-1.0,"sensor_range":100.0,"time_limit":300.0,"time_step":0.016666666666666666},"scenario":"default","scenario_sha256":"4268e1bfcb4840fa3a99f982f246b6fedc86007691fd38dcba7421b105c29b9c","seed":null,"steps":2841,"thrust_time":10.366884532598622,"tick_timing":{"max_us":368.251,"mean_us":174.634,"over_1ms":0,"over_frame":0,"p50_us":166.081,"p99_us":285.195,"ticks":2841},"time":47.333551199265194,"touchdown":{"angle":-0.0516754315488309,"on_pad":true,"speed":2.8551212094509655,"vx":-0.17240176964086537,"vy":-2.8499113583551052,"x":336.2850143184731,"y":30.0}})REC";
// A flown record whose "failure" and "reason" agree, so a test can remove or change one and see
// which of them was read. The numbers agree too: x 276.2 lies left of the pad's 340 to 380, and
// the speed 3.888 is the length of (3.0006, -2.4730).
const char* const CRASHED_LINE =
    R"REC({"ai_name":"vestrolank","conditions":{"wind":0.01},"failure":"off_pad","final":{"angle":-0.029661179256005633,"vx":3.000598495081465,"vy":-2.472976804379755,"x":276.22331360799444,"y":10.0},"generator":null,"job":"cave","key":"scenario cave conditions {\"wind\":0.01} scenario_sha256 5483b54ad36bf7864c0f1d4d7946f1eb12217be7f6ab85835317eafd690a71a5 plugin c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","kind":null,"lander_sim":{"commit":"3c314a676ed9","sha256":"4563d0530c32f0294dbad1d3de65f26642aed734b95bd64c9b4bc7d9a3f5c423","version":"0.1"},"outcome":"crashed","pad":{"x0":340.0,"x1":380.0,"y":10.0},"plugin":{"path":"/work/ref/build/release/plugin/ai_interface.so","sha256":"c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","size":67144},"reason":"touched the ground off the pad","rules":{"max_landing_speed":3.0,"max_tilt":-1.0,"sensor_range":100.0,"time_limit":300.0,"time_step":0.016666666666666666},"scenario":"cave","scenario_sha256":"5483b54ad36bf7864c0f1d4d7946f1eb12217be7f6ab85835317eafd690a71a5","seed":null,"steps":2776,"thrust_time":9.673891886740337,"tick_timing":{"max_us":406.903,"mean_us":201.814,"over_1ms":0,"over_frame":0,"p50_us":211.266,"p99_us":374.893,"ticks":2776},"time":46.25722522007361,"touchdown":{"angle":-0.029661179256005633,"on_pad":false,"speed":3.8883422693592005,"vx":3.000598495081465,"vy":-2.472976804379755,"x":276.22331360799444,"y":10.0}})REC";
// A job that ended in an error has no "outcome", "time" or "touchdown". Its "step" and "scenario"
// are there but null, which the writer has to keep apart from a field that is missing.
const char* const ERROR_LINE =
    R"REC({"cause":"time_limit","error":"/work/ref/build/release/plugin/ai_interface.so: the plug-in gave no result within the wall-clock limit of 0.001 s before the plug-in was loaded (scenario seed 6)","generator":"walk","job":"seed 6","key":"seed 6 time_limit 20.0 scenario_sha256 67cc6edfbac98e9b42e4b1a9f4bd2e2db99f7883ae2fbf14b283674375ef2eea plugin c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","kind":"walk","lander_sim":{"commit":"3c314a676ed9","sha256":"4563d0530c32f0294dbad1d3de65f26642aed734b95bd64c9b4bc7d9a3f5c423","version":"0.1"},"plugin":{"path":"/work/ref/build/release/plugin/ai_interface.so","sha256":"c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","size":67144},"scenario":null,"scenario_sha256":"67cc6edfbac98e9b42e4b1a9f4bd2e2db99f7883ae2fbf14b283674375ef2eea","seed":6,"step":null})REC";
// Both sides carry the same job and scenario hash and differ in the plug-in, and the pair's own
// key holds both plug-in hashes. Neither side has "conditions", which the landing above does have,
// so writing the pair back also shows that a missing field is not filled in. Whole floats such as
// 15.0 must keep their ".0".
const char* const PAIR_LINE =
    R"REC({"a":{"ai_name":"vestrolank","failure":"timeout","final":{"angle":1.3877787807814457e-17,"vx":-9.387311942540773,"vy":-0.538982799698157,"x":473.6298317640767,"y":203.31438062485256},"generator":"walk","job":"seed 1","key":"seed 1 time_limit 15.0 scenario_sha256 4671e14db427519cd09fedf5ca45012fcf9d9040f8e40168fb1e363dce9aff17 plugin c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","kind":"walk","lander_sim":{"commit":"3c314a676ed9","sha256":"4563d0530c32f0294dbad1d3de65f26642aed734b95bd64c9b4bc7d9a3f5c423","version":"0.1"},"outcome":"timeout","pad":{"x0":284.9839015281759,"x1":327.2919669514522,"y":64.24639060117288},"plugin":{"path":"/work/ref/build/release/plugin/ai_interface.so","sha256":"c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b","size":67144},"reason":"time limit reached","rules":{"max_landing_speed":3.0,"max_tilt":-1.0,"sensor_range":100.0,"time_limit":15.0,"time_step":0.016666666666666666},"scenario":"seed 1","scenario_sha256":"4671e14db427519cd09fedf5ca45012fcf9d9040f8e40168fb1e363dce9aff17","seed":1,"steps":900,"thrust_time":3.7166666666666583,"tick_timing":{"max_us":310.603,"mean_us":188.188,"over_1ms":0,"over_frame":0,"p50_us":185.649,"p99_us":268.935,"ticks":900},"time":15.0,"touchdown":null},"b":{"ai_name":"vestrolank","failure":"timeout","final":{"angle":0.471238898038469,"vx":-8.14525189612014,"vy":-0.619788159468607,"x":465.23851808601387,"y":206.52966057179978},"generator":"walk","job":"seed 1","key":"seed 1 time_limit 15.0 scenario_sha256 4671e14db427519cd09fedf5ca45012fcf9d9040f8e40168fb1e363dce9aff17 plugin 961eee6b8652190cf4b25245d484bc8c97cb1e420f56c8143e4566488daec807","kind":"walk","lander_sim":{"commit":"3c314a676ed9","sha256":"4563d0530c32f0294dbad1d3de65f26642aed734b95bd64c9b4bc7d9a3f5c423","version":"0.1"},"outcome":"timeout","pad":{"x0":284.9839015281759,"x1":327.2919669514522,"y":64.24639060117288},"plugin":{"path":"/work/ref/build/release/plugin-optin/ai_interface.so","sha256":"961eee6b8652190cf4b25245d484bc8c97cb1e420f56c8143e4566488daec807","size":67192},"reason":"time limit reached","rules":{"max_landing_speed":3.0,"max_tilt":-1.0,"sensor_range":100.0,"time_limit":15.0,"time_step":0.016666666666666666},"scenario":"seed 1","scenario_sha256":"4671e14db427519cd09fedf5ca45012fcf9d9040f8e40168fb1e363dce9aff17","seed":1,"steps":900,"thrust_time":4.016666666666658,"tick_timing":{"max_us":310.081,"mean_us":145.927,"over_1ms":0,"over_frame":0,"p50_us":137.759,"p99_us":260.809,"ticks":900},"time":15.0,"touchdown":null},"first_different_step":0,"job":"seed 1","key":"pair seed 1 time_limit 15.0 scenario_sha256 4671e14db427519cd09fedf5ca45012fcf9d9040f8e40168fb1e363dce9aff17 plugin c6b1d49b19a1ef9b8b60e4f6bab1b18cfdd4b7482d0e7971316b193a4949457b 961eee6b8652190cf4b25245d484bc8c97cb1e420f56c8143e4566488daec807","output_bytes_compared":true})REC";

// Parses afresh on each call, so a test can edit its copy without changing what the next one
// starts from.
json Landed() { return json::parse(LANDED_LINE); }

// Parses a document the test expects to be accepted. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void; after a refusal the test therefore goes on with whatever
// the parser left in the record, and the printed problem is the one to look at first.
FlightRecord Parsed(const json& doc) {
    FlightRecord record;
    std::string problem;
    EXPECT_TRUE(sim::ParseFlightRecord(doc, &record, &problem)) << problem;
    return record;
}

// Floats are compared exactly on purpose: the literals here have the same digits as the line, so
// both become the same double, and any rounding on the way through the record would show.
TEST(FlightRecordFields, ALandingReadsAsItsFields) {
    const FlightRecord r = Parsed(Landed());
    EXPECT_EQ(r.job, "default");
    EXPECT_FALSE(r.IsError());
    EXPECT_TRUE(r.Landed());
    EXPECT_EQ(r.Failure(), FailureKind::None);
    EXPECT_EQ(r.time, 47.333551199265194);
    // ASSERT rather than EXPECT wherever the next lines reach into the value, so that an empty one
    // ends the test instead of being dereferenced.
    ASSERT_TRUE(r.touchdown.HasValue());
    EXPECT_EQ(r.touchdown.value->speed, 2.8551212094509655);
    EXPECT_EQ(r.touchdown.value->onPad, true);
    EXPECT_TRUE(r.scenario.HasValue());
    // An optional field has two separate states: "present" says the line had the name, HasValue()
    // that it held a usable value. A null seed gives true and false, and a line without the name
    // would give false for both.
    EXPECT_TRUE(r.seed.present);
    EXPECT_FALSE(r.seed.HasValue());  // null: a named scenario has no seed
    ASSERT_TRUE(r.plugin.has_value());
    EXPECT_EQ(r.plugin->sha256.substr(0, 8), "c6b1d49b");
    ASSERT_TRUE(r.maxLandingSpeed.has_value());
    EXPECT_EQ(*r.maxLandingSpeed, 3.0);
    ASSERT_TRUE(r.tickTiming.has_value());
    EXPECT_EQ(r.tickTiming->ticks, 2841.0);
    // Fields the parser does not take up end in "other", so one it stopped reading would turn up
    // here and be printed by name.
    EXPECT_TRUE(r.other.empty()) << r.other.dump();  // every field is one the record knows
}

// The line has no "failure" field at all, so FailureKind::Error has to follow from the record
// being an error.
TEST(FlightRecordFields, AnErrorReadsItsCauseAndStep) {
    const FlightRecord r = Parsed(json::parse(ERROR_LINE));
    EXPECT_TRUE(r.IsError());
    EXPECT_FALSE(r.Landed());
    EXPECT_EQ(r.Failure(), FailureKind::Error);
    ASSERT_TRUE(r.cause.HasValue());
    EXPECT_EQ(*r.cause.value, ErrorCause::TimeLimit);
    EXPECT_TRUE(r.step.present);
    EXPECT_FALSE(r.step.HasValue());
}

// The kind of failure: the field when the record has it, else (records
// older than it) read from outcome and reason; a name this build does not
// know is kept as written.
TEST(FlightRecordFields, TheFailureKindComesFromTheFieldOrTheReason) {
    EXPECT_EQ(Parsed(json::parse(CRASHED_LINE)).Failure(), FailureKind::OffPad);
    // Only the field is erased at first; the reason left behind would still lead to off_pad.
    // Changing it to "hit rock" makes the expected answer differ from the original one, so a pass
    // shows that the reason was read.
    json old = json::parse(CRASHED_LINE);
    old.erase("failure");
    old["reason"] = "hit rock";
    EXPECT_EQ(Parsed(old).Failure(), FailureKind::Rock);
    json later = json::parse(CRASHED_LINE);
    // An unknown name must not fall back to the reason, which still says the craft touched off the
    // pad. The enum can only say Unrecognised, so FailureText() carries the word itself, and the
    // writer puts that word back.
    later["failure"] = "melted";
    const FlightRecord r = Parsed(later);
    EXPECT_EQ(r.Failure(), FailureKind::Unrecognised);
    EXPECT_EQ(r.FailureText(), "melted");
    EXPECT_EQ(sim::FlightRecordJson(r)["failure"], "melted");
}

// Written back, a line this tool wrote is the same bytes: the batch writes
// each record so, and --resume, summarize and compare read them so.
TEST(FlightRecordRoundTrip, EveryKindOfLineWritesBackTheSame) {
    // Comparing bytes works because nlohmann::json keeps object keys sorted and dumps without
    // spaces, and the lines above are stored in just that form. A line added here with its keys in
    // another order would fail even if no field were lost.
    for (const char* line : {LANDED_LINE, CRASHED_LINE, ERROR_LINE}) {
        const FlightRecord r = Parsed(json::parse(line));
        EXPECT_EQ(sim::FlightRecordJson(r).dump(), line);
        // And once more: what it writes reads back to the same record.
        EXPECT_EQ(sim::FlightRecordJson(Parsed(sim::FlightRecordJson(r))).dump(), line);
    }
    // A pair has its own type, parser and writer, so it cannot go through the loop above.
    sim::PairRecord pair;
    std::string problem;
    ASSERT_TRUE(sim::ParsePairRecord(json::parse(PAIR_LINE), &pair, &problem)) << problem;
    EXPECT_EQ(sim::PairRecordJson(pair).dump(), PAIR_LINE);
}

// A record of another build, or edited by hand, keeps what this build does
// not model, as it was written: fields it does not know, a whole number
// where it writes a float, a value of another type.
TEST(FlightRecordRoundTrip, FieldsItDoesNotModelAreKeptAsWritten) {
    // Each edit tries a different way of not fitting: an unknown field at the top and one inside
    // the touchdown, whole numbers for floats, wrong types, and a null where an object is usual.
    json odd = Landed();
    odd["added_later"] = {{"a", 1}};
    // The record holds this as the double 47.0, which would be dumped as "47.0". To give back "47"
    // the writer needs to know how the number was first written.
    odd["time"] = 47;
    odd["steps"] = "many";
    odd["generator"] = 7;
    odd["touchdown"]["speed"] = 3;
    odd["touchdown"]["extra"] = true;
    odd["failure"] = 5;
    odd["tick_timing"] = nullptr;
    const FlightRecord r = Parsed(odd);
    EXPECT_EQ(r.time, 47.0);
    EXPECT_EQ(r.touchdown.value->speed, 3.0);
    // A value of the wrong type leaves the typed field empty and does not make the record bad; the
    // text "many" must still come out again, as the last check shows.
    EXPECT_FALSE(r.steps.has_value());
    EXPECT_EQ(r.Failure(), FailureKind::None);  // a failure that is no name names none
    // The dumped text is compared, not the json values, because nlohmann::json treats 47 and 47.0
    // as equal and would hide a changed number form.
    EXPECT_EQ(sim::FlightRecordJson(r).dump(), odd.dump());
}

// One refused document. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits; the error is the bare problem, without the prefix that the line reader
// puts in front.
struct BadRecord {
    const char* name;
    json doc;
    const char* error;
};

// gtest finds this through the argument's namespace, so it has to stay beside BadRecord. Without
// it a failing case would be listed by its raw bytes.
void PrintTo(const BadRecord& c, std::ostream* os) { *os << c.name; }

// The rest of the landing stays valid, so the removed field is the only thing that can be refused.
json Without(const char* field) {
    json r = Landed();
    r.erase(field);
    return r;
}

// Replaces the field, or adds it where the landing has none: With("error", 3) puts an "error" into
// a record that still has its outcome.
json With(const char* field, const json& value) {
    json r = Landed();
    r[field] = value;
    return r;
}

// Needs no state of its own; the base class supplies GetParam().
class BadRecordLine : public ::testing::TestWithParam<BadRecord> {};

// Checks two ways in with one expected text. RecordProblem gives the bare problem, such as "no
// 'key' string", and ReadFlightRecordLine gives the same words after "not a lander-sim flight
// record: ". A change of wording in one alone fails here.
TEST_P(BadRecordLine, IsRefusedWithTheProblemNamed) {
    FlightRecord r;
    std::string error;
    EXPECT_FALSE(sim::ReadFlightRecordLine(GetParam().doc, &r, &error));
    EXPECT_EQ(error, std::string("not a lander-sim flight record: ") + GetParam().error);
    EXPECT_EQ(sim::RecordProblem(GetParam().doc), GetParam().error);
}

// Some rows mark limits that are easy to blur. A missing touchdown is refused although a null one
// is allowed, since null states that there was none. A numeric "error" is refused for its type,
// not passed over to read the record as a flight. A plug-in must have its hash, while its path is
// checked for type. Braces such as {{"x", 1}} build a JSON object, because every inner pair starts
// with a string. The last argument makes each row's name the suffix of its test.
INSTANTIATE_TEST_SUITE_P(
    FlightRecord, BadRecordLine,
    ::testing::Values(BadRecord{"Array", json::array({1, 2}), "not a JSON object"},
                      BadRecord{"NoKey", Without("key"), "no 'key' string"},
                      BadRecord{"KeyANumber", With("key", 5), "no 'key' string"},
                      BadRecord{"NoJob", Without("job"), "no 'job' string"},
                      BadRecord{"ErrorANumber", With("error", 3), "'error' is not a string"},
                      BadRecord{"NoOutcome", Without("outcome"),
                                "no 'outcome' of landed, crashed, out_of_bounds or timeout"},
                      BadRecord{"UnknownOutcome", With("outcome", "flew"),
                                "no 'outcome' of landed, crashed, out_of_bounds or timeout"},
                      BadRecord{"NoTime", Without("time"), "no number 'time'"},
                      BadRecord{"TimeAString", With("time", "1"), "no number 'time'"},
                      BadRecord{"NoTouchdown", Without("touchdown"), "no 'touchdown'"},
                      BadRecord{"TouchdownWithoutSpeed", With("touchdown", {{"x", 1}}),
                                "'touchdown' is neither null nor an object with a number 'speed'"},
                      BadRecord{"TouchdownANumber", With("touchdown", 4),
                                "'touchdown' is neither null nor an object with a number 'speed'"},
                      BadRecord{"AiNameANumber", With("ai_name", 4), "'ai_name' is not a string"},
                      BadRecord{"PluginWithoutHash", With("plugin", {{"path", "x"}}),
                                "'plugin' has no 'sha256' string"},
                      BadRecord{"PluginPathANumber",
                                With("plugin", {{"sha256", "ab"}, {"path", 3}}),
                                "'plugin.path' is not a string"}),
    [](const ::testing::TestParamInfo<BadRecord>& info) { return info.param.name; });

// An error record is checked for its error alone: whatever else it holds
// comes from a job that never flew.
TEST(FlightRecordChecks, AnErrorNeedsNoOutcomeTimeOrTouchdown) {
    // An empty string is the answer for "no problem". Job, key and error are enough for an error
    // record.
    EXPECT_EQ(sim::RecordProblem({{"job", "seed 1"}, {"key", "k"}, {"error", "x"}}), "");
    // The same numeric "ai_name" is refused in a flown record, in the AiNameANumber row above;
    // here the error ends the checks before it matters.
    EXPECT_EQ(sim::RecordProblem({{"job", "seed 1"}, {"key", "k"}, {"error", "x"}, {"ai_name", 4}}),
              "");
}

TEST(FlightRecordChecks, APairNamesTheSideAtFault) {
    json pair = json::parse(PAIR_LINE);
    // Side "a" stays whole, so the message has to carry the 'b' in front of the same words a
    // single flight would get.
    pair["b"].erase("time");
    EXPECT_EQ(sim::PairRecordProblem(pair), "'b': no number 'time'");
    // Parsed again because side "b" is still broken from the step before, and its problem could be
    // reported in place of the one wanted here.
    pair = json::parse(PAIR_LINE);
    pair["first_different_step"] = "soon";
    EXPECT_EQ(sim::PairRecordProblem(pair), "no 'first_different_step' (a step or null)");
    sim::PairRecord parsed;
    std::string error;
    // The pair reader puts its own prefix, "paired record", before the problem, so a message tells
    // which kind of line was expected.
    EXPECT_FALSE(sim::ReadPairRecordLine(pair, &parsed, &error));
    EXPECT_EQ(error, "not a lander-sim paired record: no 'first_different_step' (a step or null)");
}

// One table of names: each parses back to its value, none twice, and the
// index page receives the same table.
TEST(RecordNames, EveryNameParsesBackToItsValue) {
    // One set serves three tables, so each entry starts with its table's name. Without that,
    // "timeout", which is both an outcome and a failure, would count as a duplicate.
    std::set<std::string> seen;
    // The loops rely on the enum values running from 0 without gaps up to Count. A value added
    // before Count is then tested with no change here, and fails until it has a name that parses
    // back.
    for (size_t i = 0; i < static_cast<size_t>(RecordOutcome::Count); ++i) {
        RecordOutcome back;
        const std::string name = sim::OutcomeName(static_cast<RecordOutcome>(i));
        // Has to be an ASSERT: "back" starts uninitialised and is read on the next line.
        ASSERT_TRUE(sim::ParseOutcome(name, &back)) << name;
        EXPECT_EQ(back, static_cast<RecordOutcome>(i));
        // insert() reports false in "second" when the text was already there, which is how two
        // values sharing a name are caught.
        EXPECT_TRUE(seen.insert("outcome " + name).second) << name;
        // The position in the JSON list must equal the enum's number, so a table with the right
        // names in another order fails too.
        EXPECT_EQ(sim::RecordNamesJson()["outcomes"][i], name);
    }
    for (size_t i = 0; i < static_cast<size_t>(FailureKind::Count); ++i) {
        FailureKind back;
        const std::string name = sim::FailureKindName(static_cast<FailureKind>(i));
        ASSERT_TRUE(sim::ParseFailureKind(name, &back)) << name;
        EXPECT_EQ(back, static_cast<FailureKind>(i));
        EXPECT_TRUE(seen.insert("failure " + name).second) << name;
        EXPECT_EQ(sim::RecordNamesJson()["failures"][i], name);
    }
    // Causes are checked for parsing and duplicates only; unlike the two tables above, they are
    // not compared with RecordNamesJson() here.
    for (size_t i = 0; i < static_cast<size_t>(ErrorCause::Count); ++i) {
        ErrorCause back;
        const std::string name = sim::ErrorCauseName(static_cast<ErrorCause>(i));
        ASSERT_TRUE(sim::ParseErrorCause(name, &back)) << name;
        EXPECT_EQ(back, static_cast<ErrorCause>(i));
        EXPECT_TRUE(seen.insert("cause " + name).second) << name;
    }
    // Names outside a table must be refused, not mapped to some default. The last one is close:
    // flight records say "timeout", while the cause of an error is spelled "time_limit".
    RecordOutcome outcome;
    FailureKind kind;
    ErrorCause cause;
    EXPECT_FALSE(sim::ParseOutcome("", &outcome));
    EXPECT_FALSE(sim::ParseFailureKind("Landed", &kind));
    EXPECT_FALSE(sim::ParseErrorCause("timeout", &cause));
}

// The one builder of {"error", "cause", "step"}: a cause it does not know
// is kept as its text, a step below 0 (none) is null.
TEST(ErrorRecords, CarryTheCauseAndStepAsGiven) {
    // ErrorRecord takes only the error's own fields, so the job and key are set afterwards, before
    // the record is written.
    FlightRecord r = sim::ErrorRecord("killed", "signal", 12);
    r.job = "seed 1";
    r.key = "k";
    // Whole objects are compared, so a field too many fails just as a missing one does. The order
    // of the names does not matter here, unlike in the checks on dumped text.
    EXPECT_EQ(sim::FlightRecordJson(r), json({{"job", "seed 1"},
                                              {"key", "k"},
                                              {"error", "killed"},
                                              {"cause", "signal"},
                                              {"step", 12}}));
    r = sim::ErrorRecord("odd", "a_new_cause", -1);
    EXPECT_EQ(r.CauseText(), "a_new_cause");
    // The enum and the text are kept side by side: code can branch on Unrecognised while
    // CauseText() still has the word that was given.
    EXPECT_EQ(*r.cause.value, ErrorCause::Unrecognised);
    EXPECT_TRUE(sim::FlightRecordJson(r)["step"].is_null());
    // With no cause given the name is left out altogether, not written as null.
    EXPECT_FALSE(sim::FlightRecordJson(sim::ErrorRecord("plain")).contains("cause"));
}

// What a comparison keeps of a record: what it counts and lists, not the
// pad, the rules, the final state or the touchdown's detail.
TEST(PairingDigests, KeepWhatAComparisonReads) {
    // A digest is again a FlightRecord, so the ordinary writer shows what is left in it.
    const FlightRecord full = Parsed(Landed());
    const json digest = sim::FlightRecordJson(sim::PairingDigest(full));
    // The landing line has all six of these, so their absence can only come from the digest.
    for (const char* dropped : {"pad", "rules", "final", "conditions", "steps", "thrust_time"})
        EXPECT_FALSE(digest.contains(dropped)) << dropped;
    // Comparing the whole object shows that speed is the one thing left of the touchdown; its
    // position, angle and "on_pad" are gone.
    EXPECT_EQ(digest["touchdown"], json({{"speed", 2.8551212094509655}}));
    // Each kept field is compared with the original line, so nested ones such as "tick_timing"
    // must survive complete and not just exist.
    for (const char* kept : {"job", "key", "outcome", "reason", "failure", "time", "plugin",
                             "lander_sim", "scenario_sha256", "tick_timing", "ai_name"})
        EXPECT_EQ(digest[kept], Landed()[kept]) << kept;
}

}  // namespace

namespace sim {
namespace {

using sim_test::Error;
using sim_test::Flown;

// Uses small records built by hand instead of edits to a full line, and looks only for the quoted
// field name within the message, so a change of wording elsewhere in it does not matter. The exact
// texts are held by BadRecordLine above.
TEST(FlightRecordChecks, EachProblemIsNamed) {
    // The second case lacks a time and a touchdown as well as its key, yet must be refused for the
    // key. The last gives the plug-in as plain text, which is reported like a plug-in object
    // without a hash: there is no 'sha256' to find.
    const std::pair<json, const char*> cases[] = {
        {json::array(), "not a JSON object"},
        {{{"job", "x"}, {"outcome", "landed"}}, "'key'"},
        {{{"job", "x"}, {"key", "k"}, {"outcome", "flew"}, {"time", 1}, {"touchdown", nullptr}},
         "'outcome'"},
        {{{"job", "x"}, {"key", "k"}, {"outcome", "landed"}, {"time", "1"}, {"touchdown", nullptr}},
         "'time'"},
        {{{"job", "x"}, {"key", "k"}, {"outcome", "landed"}, {"time", 1}, {"touchdown", 3}},
         "'touchdown'"},
        {{{"job", "x"}, {"key", "k"}, {"error", 5}}, "'error'"},
        {{{"job", "x"},
          {"key", "k"},
          {"outcome", "landed"},
          {"time", 1},
          {"touchdown", nullptr},
          {"ai_name", 7}},
         "'ai_name'"},
        {{{"job", "x"},
          {"key", "k"},
          {"outcome", "landed"},
          {"time", 1},
          {"touchdown", nullptr},
          {"plugin", {{"sha256", "aa"}, {"path", 1}}}},
         "'plugin.path'"},
        {{{"job", "x"},
          {"key", "k"},
          {"outcome", "landed"},
          {"time", 1},
          {"touchdown", nullptr},
          {"plugin", "x.so"}},
         "'sha256'"},
    };
    for (const auto& c : cases)
        EXPECT_NE(RecordProblem(c.first).find(c.second), std::string::npos) << c.first.dump();
    // The shared helpers must themselves make acceptable records; otherwise tests built on them
    // could be refused for a reason they do not mean to test.
    EXPECT_EQ(RecordProblem(Flown("seed 1", "landed", 1, 1)), "");
    EXPECT_EQ(RecordProblem(Error("seed 1", "x")), "");
}

}  // namespace
}  // namespace sim
