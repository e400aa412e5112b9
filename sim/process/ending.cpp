/*
 * Decides how a child process ended and puts that into words. ClassifyEnding weighs the reason the
 * host killed it, if there was one, against the wait status, the progress it made, its result and
 * its use of stdout. The ending then picks a row of one table, which holds the short words and the
 * sentences for each audience. A sentence with a placeholder is filled from the ChildEnding field
 * that belongs to its ending, so the limit, wait status, stop signal or failed call must be set
 * before a text is asked for.
 */
#include "process/ending.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <sys/wait.h>

#include "process/child_process.h"
#endif

namespace sim {

namespace {

// Each ending's words. "{}" stands for the detail: the limit, how the
// process ended, the stop signal, the failed call.
struct EndingWords {
    Ending ending;
    const char* flightWord;
    const char* workerWord;
    const char* plugin;         // "the plug-in " + this
    const char* flightProcess;  // "the flight process " + this
    const char* worker;
};

// Rows are found by their ending, not by position, except that the first one is also the fallback
// in WordsOf. A new ending needs a row here and, if its sentences hold "{}", a case in Detail.
constexpr EndingWords ENDING_WORDS[] = {
    {Ending::Completed, "completed", "completed", "completed", "completed", "worker reported"},
    {Ending::TimeLimit, "time_limit", "time_limit",
     "gave no result within the wall-clock limit of {}",
     "gave no result within the wall-clock limit of {}",
     "worker gave no report within the wall-clock limit of {}"},
    {Ending::Signal, "signal", "signal", "was {}", "was {}", "worker was {}"},
    {Ending::Exit, "exit", "exit", "ended the process ({})", "ended ({})",
     "worker {} without a report"},
    {Ending::Stdout, "stdout", "stdout", "wrote to stdout", "wrote to stdout",
     "worker wrote to stdout"},
    {Ending::NoResult, "no_result", "no_report", "gave no whole result", "gave no whole result",
     "worker exited with status 0 without a report"},
    {Ending::Stopped, "stopped", "stopped", "was stopped with the host by signal {}",
     "was stopped with the host by signal {}", "worker was stopped by signal {}"},
    {Ending::SetupFailure, "setup", "start", "could not be flown ({})", "could not be run ({})",
     "cannot start worker ({})"},
};

const EndingWords& WordsOf(Ending ending) {
    for (const EndingWords& w : ENDING_WORDS)
        if (w.ending == ending) return w;
    return ENDING_WORDS[0];
}

// %g drops trailing zeros: 10.0 becomes "10 s" and 2.5 becomes "2.5 s".
std::string SecondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", seconds);
    return buf;
}

std::string ExitText(int waitStatus) {
#ifndef _WIN32
    // A flight process that exits 0 before the flight is over: the
    // plug-in's exit(0).
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) return "exit status 0";
    // The phrase has to fit the table's sentences: signal 11 turns "was {}" into "was killed by
    // signal 11 (...)", and status 3 turns "ended ({})" into "ended (exited with status 3)".
    return DescribeExit(waitStatus);
#else
    return "exit status " + std::to_string(waitStatus);
#endif
}

std::string Detail(const ChildEnding& e) {
    switch (e.ending) {
        case Ending::TimeLimit:
            return SecondsText(e.limitSeconds);
        case Ending::Signal:
        case Ending::Exit:
            return ExitText(e.waitStatus);
        case Ending::Stopped:
            return std::to_string(e.stopSignal);
        case Ending::SetupFailure:
            // Gives the call and the system's text for its error number, such as "pipe: Too many
            // open files"; failedCall must be set, as SetupFailed does.
            return std::string(e.failedCall) + ": " + std::strerror(e.error);
        case Ending::Completed:
        case Ending::Stdout:
        case Ending::NoResult:
            break;
    }
    return "";
}

std::string Fill(const char* pattern, const ChildEnding& e) {
    std::string text = pattern;
    const size_t at = text.find("{}");
    // Only the first placeholder is replaced, and a pattern without one comes back unchanged, with
    // Detail not called.
    if (at != std::string::npos) text.replace(at, 2, Detail(e));
    return text;
}

}  // namespace

ChildEnding SetupFailed(const char* call, int error) {
    ChildEnding e;
    e.ending = Ending::SetupFailure;
    e.failedCall = call;
    e.error = error;
    return e;
}

Ending ClassifyEnding(Ending killedFor, int waitStatus, bool reachedEnd, bool wholeResult,
                      bool wroteStdout) {
    // Writing to stdout spoils a run that otherwise ended well, and is the
    // likelier cause of a hang (a full pipe); a crash or an exit is
    // reported as itself.
    if (killedFor == Ending::TimeLimit) return wroteStdout ? Ending::Stdout : Ending::TimeLimit;
    // Completed stands for "not killed by the host". After a kill the wait status would often show
    // just our own SIGKILL, so the recorded reason wins.
    if (killedFor != Ending::Completed) return killedFor;
#ifndef _WIN32
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) {
        // Tested before stdout and the result: a status of 0 alone does not prove the run got past
        // its last step, since a plug-in may call exit(0) midway.
        if (!reachedEnd) return Ending::Exit;
        if (wroteStdout) return Ending::Stdout;
        // A clean exit still counts as completed only if the result arrived whole.
        return wholeResult ? Ending::Completed : Ending::NoResult;
    }
    // Output on stdout is ignored here: a child that wrote there and then exited with status 3 is
    // an Exit, not a Stdout.
    return WIFSIGNALED(waitStatus) ? Ending::Signal : Ending::Exit;
#else
    (void)waitStatus;
    (void)reachedEnd;
    // Without a POSIX wait status to decode, a child that was not killed can only end as Stdout,
    // Completed or NoResult.
    if (wroteStdout) return Ending::Stdout;
    return wholeResult ? Ending::Completed : Ending::NoResult;
#endif
}

const char* FlightEndingWord(Ending ending) { return WordsOf(ending).flightWord; }
const char* WorkerEndingWord(Ending ending) { return WordsOf(ending).workerWord; }

std::string PluginCause(const ChildEnding& e) { return Fill(WordsOf(e.ending).plugin, e); }
std::string FlightProcessCause(const ChildEnding& e) {
    return Fill(WordsOf(e.ending).flightProcess, e);
}
std::string WorkerCause(const ChildEnding& e) { return Fill(WordsOf(e.ending).worker, e); }

}  // namespace sim
