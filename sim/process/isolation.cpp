#include "process/isolation.h"

#include <cstdint>
#include <cstring>
#include <exception>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fd_io.h"
#include "process/child.h"
#include "process/child_process.h"
#include "process/supervisor.h"
#endif

namespace sim {

std::string DescribeProgress(int call, long long step) {
    switch (static_cast<FlightProgress::Call>(call)) {
        case FlightProgress::NONE:
            return "before the plug-in was loaded";
        case FlightProgress::LOAD:
            return "while loading the plug-in";
        case FlightProgress::SET_CALLBACKS:
            return "in Set_Callback_Functions";
        case FlightProgress::NAME:
            return "in Get_AI_Name";
        case FlightProgress::INIT:
            return "in Init";
        case FlightProgress::TICK:
            return "in Tick at step " + std::to_string(step);
        case FlightProgress::CLEANUP:
            return "in Cleanup";
        case FlightProgress::DONE:
            return "after the flight";
        case FlightProgress::HOST_FLIGHT:
            return step >= 0 ? "while flying step " + std::to_string(step) : "while flying";
        case FlightProgress::HOST_REPORT:
            return "while writing the report";
        case FlightProgress::HOST_PICTURE:
            return "while rendering the picture";
        case FlightProgress::HOST_PAGE:
            return "while rendering the replay page";
        case FlightProgress::HOST_TRACE:
            return "while writing the trace";
    }
    return "at an unknown point";
}

std::string FailureMessage(const IsolatedRun& run, const std::string& pluginPath,
                           const std::string& context) {
    const std::string inContext = context.empty() ? "" : " (" + context + ")";
    if (run.internal)
        return "internal error " + run.where + ": the flight process " +
               FlightProcessCause(run.ending) + inContext + "; please report";
    return pluginPath + ": the plug-in " + run.cause + " " + run.where + inContext;
}

std::string PackFields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        uint64_t n = f.size();
        char len[8];
        for (int i = 0; i < 8; ++i) len[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        out.append(len, 8);
        out += f;
    }
    return out;
}

bool UnpackFields(const std::string& packed, std::vector<std::string>* fields) {
    fields->clear();
    size_t at = 0;
    while (at < packed.size()) {
        if (packed.size() - at < 8) return false;
        uint64_t n = 0;
        for (int i = 0; i < 8; ++i)
            n |= static_cast<uint64_t>(static_cast<unsigned char>(packed[at + i])) << (8 * i);
        at += 8;
        if (n > packed.size() - at) return false;
        fields->push_back(packed.substr(at, static_cast<size_t>(n)));
        at += static_cast<size_t>(n);
    }
    return true;
}

#ifdef _WIN32

IsolatedRun RunIsolated(const std::function<std::string(FlightProgress&)>& work, double) {
    FlightProgress progress;
    IsolatedRun run;
    run.answer = work(progress);
    run.completed = true;
    return run;
}

#else

namespace {

// In the child, between two calls into the plug-in: has it written to
// stdout? The host's end of the pipe is not read while the child runs, so
// the bytes wait there and the first call after which they appear is exact.
void WatchStdout(FlightProgress& progress) {
    if (progress.stdoutCall >= 0) return;
    int waiting = 0;
    if (ioctl(progress.stdoutProbe, FIONREAD, &waiting) == 0 && waiting > 0) {
        progress.stdoutStep = progress.step.load();
        progress.stdoutCall = progress.call.load();
    }
}

// In the child: the answer, preceded by its length so the host can tell a
// whole answer from a cut one.
[[noreturn]] void ChildMain(const std::function<std::string(FlightProgress&)>& work,
                            FlightProgress* progress, int answerFd, int stdoutProbe) {
    progress->stdoutProbe = stdoutProbe;
    progress->betweenCalls = WatchStdout;
    std::string answer;
    try {
        answer = work(*progress);
    } catch (const std::exception& e) {
        // Out of memory from what the plug-in drew, say: this child ends,
        // the host reports it with the call it was in.
        std::fprintf(stderr, "lander-sim: error: flight process: %s\n", e.what());
        _exit(70);
    }
    std::fflush(stdout);
    WatchStdout(*progress);
    progress->call = FlightProgress::DONE;
    // Whatever the plug-in left in stdio's buffer goes out now, where the host
    // sees it, not lost by _exit.
    std::fflush(stdout);
    std::fflush(stderr);
    WriteAll(answerFd, PackFields({answer}));
    _exit(0);
}

// The whole length-prefixed answer has arrived, one field and nothing
// after it: the child is exiting. Looked at after every read, so it reads
// the length only.
bool AnswerComplete(const std::string& received) {
    if (received.size() < 8) return false;
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
        n |= static_cast<uint64_t>(static_cast<unsigned char>(received[i])) << (8 * i);
    return received.size() - 8 == n;
}

// The progress record in memory shared with the child, unmapped with its
// owner.
class SharedProgress {
public:
    SharedProgress()
        : memory_(mmap(nullptr, sizeof(FlightProgress), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
        if (memory_ != MAP_FAILED) progress_ = new (memory_) FlightProgress();
    }
    ~SharedProgress() {
        if (memory_ != MAP_FAILED) munmap(memory_, sizeof(FlightProgress));
    }
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;
    FlightProgress* Get() const { return progress_; }

private:
    void* memory_;
    FlightProgress* progress_ = nullptr;
};

// Watches the one child until it ends: completed, overran its limit, or
// ended by a stop signal or a failed watch.
ChildProcess Watch(ChildProcess child, int* stopSignal) {
    Supervisor watching;
    watching.Add(0, std::move(child));
    for (;;) {
        Supervisor::Round round = watching.Wait(20);
        if (!round.finished.empty()) {
            *stopSignal = StopSignalReceived();
            return std::move(round.finished[0].child);
        }
        ChildEnding reason;
        if (round.pollError) {
            reason = SetupFailed("poll", round.pollError);
        } else if (StopSignalReceived()) {
            *stopSignal = StopSignalReceived();
            reason.ending = Ending::Stopped;
            reason.stopSignal = *stopSignal;
        } else {
            continue;
        }
        return std::move(watching.EndAll(reason)[0].child);
    }
}

// A run that did not complete, in the words of its outputs.
IsolatedRun Failed(const ChildEnding& ending) {
    IsolatedRun run;
    run.ending = ending;
    // A stop signal is nobody's fault; a set-up failure and anything else
    // that ends the host's own work is ours.
    run.internal = ending.ending == Ending::SetupFailure ||
                   (FlightProgress::IsHost(ending.call) && ending.ending != Ending::Stopped);
    run.cause = PluginCause(ending);
    run.kind = run.internal ? "internal" : FlightEndingWord(ending.ending);
    run.where = DescribeProgress(ending.call < 0 ? FlightProgress::NONE : ending.call, ending.step);
    run.step = ending.call == FlightProgress::TICK ? ending.step : -1;
    return run;
}

}  // namespace

IsolatedRun RunIsolated(const std::function<std::string(FlightProgress&)>& work,
                        double wallSeconds) {
    CatchStopSignals();
    AdoptOrphans();
    SharedProgress shared;
    if (!shared.Get()) return Failed(SetupFailed("mmap", errno));
    FlightProgress* progress = shared.Get();
    ChildProcess child;
    ChildEnding failure;
    if (!ForkChild([&](int answerFd,
                       int stdoutProbe) { ChildMain(work, progress, answerFd, stdoutProbe); },
                   wallSeconds, AnswerComplete, &child, &failure))
        return Failed(failure);
    int stopSignal = 0;
    child = Watch(std::move(child), &stopSignal);
    // Whatever the plug-in started and left running, in a session of its own
    // even, has come to us: end it.
    EndOrphans();
    // The record is read after the child has gone: it cannot change any more.
    // Output that came after the last call's check (the host's own
    // end-of-flight writes flush stdio first, so this is rare) is still caught.
    child.LookAtWatched();
    ChildEnding ending = child.Classify(progress->call == FlightProgress::DONE);
    ending.call = progress->call;
    ending.step = progress->step;
    if (ending.ending == Ending::Stdout && progress->stdoutCall >= 0) {
        ending.call = progress->stdoutCall;
        ending.step = progress->stdoutStep;
    }
    IsolatedRun run;
    if (ending.ending == Ending::Completed) {
        std::vector<std::string> fields;
        UnpackFields(child.Received(), &fields);
        run.completed = true;
        run.answer = std::move(fields[0]);
    } else {
        run = Failed(ending);
    }
    run.stopSignal = stopSignal;
    return run;
}

#endif

}  // namespace sim
