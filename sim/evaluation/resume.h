// --resume of batch and compare: what the record file holds, which of its
// records belong to which planned flight and still match its scenario, and
// the reading that drops a cut last line and removes the stale ones.
#pragma once

#ifndef _WIN32

#include <cstdint>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/summary.h"
#include "scenarios/jobs.h"

namespace sim {

/// What --resume found in the record file.
struct Earlier {
    uint64_t records = 0;
    KeySet current;  ///< hashes of JobBaseKey of the planned jobs flown on today's scenario
    std::vector<size_t> staleLines;
    uint64_t changed = 0, unhashed = 0;  ///< stale records: another scenario hash, or none
    uint64_t retried = 0;                ///< stale pairs: an error, or a job paired twice
};

/// A seed's scenario is a function of the seed, the generator, the time
/// limit and the lander-sim executable that generated it, so a record of a
/// seed job with a scenario hash, written by this very executable (its
/// SHA-256), need not be generated again to be checked: that spares --resume
/// about 2.6 ms a hard seed. Scenario files can change under any build and
/// are always hashed again, as are seeds of any other executable.
bool TrustedSeedRecord(const FlightRecord& record, const BatchJob& job);

/// A job's key without its scenario hash: the job and the build.
std::string JobBaseKey(const BatchJob& job, double timeLimit, const std::string& pluginSha);

/// Where a record read back belongs in the plan: its job's place at the
/// level whose key (without the scenario hash) it has, or had in versions
/// whose keys named a scenario file's own conditions; false when it belongs
/// to no planned flight.
bool PlanPosition(const JobPlan& plan, const FlightRecord& record, const std::string& pluginSha,
                  uint64_t* position);

/// --resume's reading of its record file: a last line a kill cut short is
/// dropped, each line handed to `each`, and the lines it found stale
/// (earlier->staleLines) removed from the file. 0, or the exit status to end
/// with.
int ReadForResume(const std::string& path, Earlier* earlier,
                  const std::function<std::string(const nlohmann::json&, size_t)>& each);

/// The "resume" line, and the "re-flown" line when records were stale.
void SayResume(const BatchOptions& o, const Earlier& e, uint64_t total, uint64_t toFly,
               std::ostream& info);

}  // namespace sim

#endif  // !_WIN32
