// The record of a finished job: an error report completed with what was to
// be flown, and a report that is no record turned into an error naming why.
#include "evaluation/batch_record.h"

#include <gtest/gtest.h>

#include <string>

#include "evaluation/tables.h"

namespace {

using nlohmann::json;
using sim::BatchJob;
using sim::FlightRecord;

const std::string SHA(64, 'a');

BatchJob SeedJob() {
    BatchJob job;
    job.seed = 17;
    job.generator = "hard";
    return job;
}

sim::PluginIdentity Plugin() {
    sim::PluginIdentity p;
    p.path = "/lib/ai_interface.so";
    p.size = 10;
    p.sha256 = std::string(64, 'b');
    return p;
}

// The seed of a job that never flew is made in memory, not read from text:
// the record still holds it as its seed (and the CSV shows it).
TEST(BatchRecords, AnErrorCarriesTheJobItWasToFly) {
    const FlightRecord r = sim::MakeRecord(SeedJob(), "seed 17 key",
                                           sim::ErrorReportJson("killed", "signal"), Plugin(), SHA);
    ASSERT_TRUE(r.IsError());
    EXPECT_EQ(r.job, "seed 17");
    EXPECT_EQ(r.key, "seed 17 key");
    ASSERT_TRUE(r.seed.HasValue());
    EXPECT_EQ(*r.seed.value, 17u);
    EXPECT_TRUE(r.scenario.present);
    EXPECT_FALSE(r.scenario.HasValue());
    EXPECT_EQ(r.generator.value, "hard");
    EXPECT_EQ(r.scenarioSha256, SHA);  // the batch's hash, as the worker named none
    EXPECT_EQ(r.CauseText(), "signal");
    EXPECT_TRUE(r.step.present);
    ASSERT_TRUE(r.plugin.has_value());
    EXPECT_EQ(r.plugin->sha256, Plugin().sha256);
    const std::string row = sim::CsvRow(r);
    EXPECT_NE(row.find(",seed 17,hard,"), std::string::npos) << row;
    EXPECT_NE(row.find(",17,,,signal,"), std::string::npos) << row;
}

TEST(BatchRecords, AReportThatIsNoRecordBecomesAnErrorNamingWhy) {
    const FlightRecord r =
        sim::MakeRecord(SeedJob(), "k", {{"outcome", "flew"}, {"time", 1}}, Plugin());
    ASSERT_TRUE(r.IsError());
    EXPECT_EQ(*r.error, "worker report: no 'outcome' of landed, crashed, out_of_bounds or timeout");
    EXPECT_FALSE(r.cause.present);
    EXPECT_FALSE(sim::IsInternalError(r));
    const FlightRecord ours =
        sim::MakeRecord(SeedJob(), "k", sim::ErrorReportJson("our fault", "internal"), Plugin());
    EXPECT_TRUE(sim::IsInternalError(ours));
}

TEST(BatchRecords, TheScenarioHashTheWorkerNamedIsKept) {
    json report = sim::ErrorReportJson("killed", "signal");
    report["scenario_sha256"] = std::string(64, 'c');
    EXPECT_EQ(sim::ReportedScenarioSha256(report), std::string(64, 'c'));
    EXPECT_EQ(sim::MakeRecord(SeedJob(), "k", report, Plugin(), SHA).scenarioSha256,
              std::string(64, 'c'));
    report["scenario_sha256"] = "not a hash";
    EXPECT_EQ(sim::ReportedScenarioSha256(report), "");
    EXPECT_EQ(sim::MakeRecord(SeedJob(), "k", report, Plugin(), SHA).scenarioSha256, SHA);
}

}  // namespace
