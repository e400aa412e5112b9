// Runs untrusted work (loading and flying a plug-in) in a child process, so
// that a plug-in that hangs, crashes, ends the process or writes to stdout
// cannot end, stall or garble the host: the host gets either the child's
// whole answer or the cause of its failure and the plug-in call it was in.
// The Windows build has no fork; there the work runs in this process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flight/flight.h"

namespace sim {

struct IsolatedRun {
    bool completed = false;  ///< the child delivered its whole answer and exited with status 0
    std::string answer;      ///< what the work returned, when completed
    std::string cause;  ///< otherwise why not, e.g. "was killed by signal 11 (Segmentation fault)"
    /// The cause in one word: time_limit, signal, exit, stdout, no_result,
    /// stopped or setup.
    std::string kind;
    std::string where;    ///< the plug-in call it was in, e.g. "in Tick at step 412"
    long long step = -1;  ///< that step, or -1
    /// The child failed in the host's own work (stepping the world,
    /// rendering an output), not in a call into the plug-in: a fault of
    /// lander-sim itself. `where` then names the phase ("while rendering
    /// the picture") and `kind` is "internal".
    bool internal = false;
    int stopSignal = 0;  ///< a stop signal arrived and the child was ended
};

/// Calls `work` in a child process and waits at most `wallSeconds` for it.
/// `work` gets a progress record that the host can read while it runs (it
/// lives in memory shared with the host) and returns its answer.
IsolatedRun RunIsolated(const std::function<std::string(FlightProgress&)>& work,
                        double wallSeconds);

/// "in Tick at step 5", "while loading the plug-in", "while rendering the
/// picture", ...
std::string DescribeProgress(int call, long long step);

/// The one line for a run that did not complete: the plug-in blamed for a
/// fault in its call, or lander-sim's own internal error for one in the
/// host's work, e.g. "internal error while rendering the picture: the
/// flight process was killed by signal 11 (Segmentation fault) (scenario
/// cave); please report". Without the "lander-sim: error: " prefix.
std::string FailureMessage(const IsolatedRun& run, const std::string& pluginPath,
                           const std::string& context);

/// A list of byte strings as one string and back (length-prefixed), for
/// answers that carry several outputs. Unpack returns false on a malformed
/// string.
std::string PackFields(const std::vector<std::string>& fields);
bool UnpackFields(const std::string& packed, std::vector<std::string>* fields);

}  // namespace sim
