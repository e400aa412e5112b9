// How a supervised child process ended, as a value: what the supervision
// loop decides once, and what every output words from one table. A flight
// process (a plug-in flown in a child) and a batch's worker end the same
// ways; their records and messages word the endings for their own subject.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

enum class Ending : uint8_t {
    Completed,     ///< exited with status 0 after delivering its whole result
    TimeLimit,     ///< overran its wall-clock limit and was killed
    Signal,        ///< was killed by a signal (a crash, mostly)
    Exit,          ///< ended the process itself without its whole result
    Stdout,        ///< wrote to stdout, where it must not
    NoResult,      ///< exited with status 0 but its result is missing or cut
    Stopped,       ///< a stop signal reached the host and the child was ended
    SetupFailure,  ///< the host could not start or watch it: a fault of ours
};

struct ChildEnding {
    Ending ending = Ending::Completed;
    int waitStatus = 0;           ///< its wait status (Signal, Exit)
    double limitSeconds = 0;      ///< the limit it overran (TimeLimit)
    int stopSignal = 0;           ///< the signal that stopped the host (Stopped)
    const char* failedCall = "";  ///< the system call that failed (SetupFailure)
    int error = 0;                ///< and its errno
    /// For a flight process: the plug-in call it was in and that call's step
    /// (FlightProgress::Call; -1 and -1 when nobody knows).
    int call = -1;
    long long step = -1;
};

/// A set-up failure of ours: `call` failed with `error`.
ChildEnding SetupFailed(const char* call, int error);

/// The ending of a child that was reaped: killed for `killedFor`
/// (Completed: not killed), else from its wait status. `reachedEnd`: it
/// got past its last step (a flight process: past the plug-in's last
/// call); `wholeResult`: its result channel holds a whole result;
/// `wroteStdout`: bytes were seen on its stdout.
Ending ClassifyEnding(Ending killedFor, int waitStatus, bool reachedEnd, bool wholeResult,
                      bool wroteStdout);

// The words, from one table. A batch record's "cause" word of a flight
// process's ending and of a worker's (they differ where the worker's has
// its own name: `no_report`, `start`).
const char* FlightEndingWord(Ending ending);
const char* WorkerEndingWord(Ending ending);

/// "was killed by signal 11 (Segmentation fault)": what the plug-in did,
/// for "the plug-in ..." lines.
std::string PluginCause(const ChildEnding& e);
/// "ended (exited with status 3)": what the flight process did, for a
/// fault in the host's own work ("the flight process ...").
std::string FlightProcessCause(const ChildEnding& e);
/// "worker exited with status 3 without a report": a worker's ending.
std::string WorkerCause(const ChildEnding& e);

}  // namespace sim
