#include "process/isolation.h"

#include <cstdint>
#include <cstring>
#include <exception>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "process/child_process.h"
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
    if (run.internal) {
        // The causes are worded for the plug-in ("ended the process (...)");
        // here it is the flight process that ended.
        const std::string ended = "ended the process (";
        const std::string cause =
            run.cause.rfind(ended, 0) == 0 ? "ended (" + run.cause.substr(ended.size()) : run.cause;
        return "internal error " + run.where + ": the flight process " + cause + inContext +
               "; please report";
    }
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

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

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
                            FlightProgress* progress, int answerFd) {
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
    const std::string packed = PackFields({answer});
    WriteAll(answerFd, packed.data(), packed.size());
    close(answerFd);
    _exit(0);
}

std::string SecondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", seconds);
    return buf;
}

// The whole length-prefixed answer has arrived: the child is exiting.
bool AnswerComplete(const std::string& received) {
    if (received.size() < 8) return false;
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
        n |= static_cast<uint64_t>(static_cast<unsigned char>(received[i])) << (8 * i);
    return received.size() - 8 == n;
}

struct Pipe {
    int read = -1, write = -1;
};

bool MakePipe(Pipe* p) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    p->read = fds[0];
    p->write = fds[1];
    return true;
}

}  // namespace

IsolatedRun RunIsolated(const std::function<std::string(FlightProgress&)>& work,
                        double wallSeconds) {
    IsolatedRun run;
    CatchStopSignals();
    AdoptOrphans();
    void* shared = mmap(nullptr, sizeof(FlightProgress), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Pipe answer, out;
    auto release = [&]() {
        for (int fd : {answer.read, answer.write, out.read, out.write})
            if (fd >= 0) close(fd);
        if (shared != MAP_FAILED) munmap(shared, sizeof(FlightProgress));
    };
    if (shared == MAP_FAILED || !MakePipe(&answer) || !MakePipe(&out)) {
        run.cause =
            std::string("could not be flown (no process for it: ") + std::strerror(errno) + ")";
        run.kind = "setup";
        release();
        return run;
    }
    FlightProgress* progress = new (shared) FlightProgress();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        run.cause =
            std::string("could not be flown (no process for it: ") + std::strerror(errno) + ")";
        run.kind = "setup";
        release();
        return run;
    }
    if (pid == 0) {
        setpgid(0, 0);
        if (!DieWithParent(parent)) _exit(125);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        close(StopSignalFd());
        close(answer.read);
        progress->stdoutProbe = out.read;
        progress->betweenCalls = WatchStdout;
        dup2(out.write, STDOUT_FILENO);
        close(out.write);
        // Unbuffered, so the host sees a write when it happens, at its step.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        ChildMain(work, progress, answer.write);
    }
    setpgid(pid, pid);  // also from here, so the group exists before any kill
    close(answer.write);
    close(out.write);

    const long long deadline =
        MonotonicMillis() + static_cast<long long>(std::ceil(wallSeconds * 1000.0));
    std::string received;
    bool answerOpen = true, outOpen = true, exited = false, killed = false;
    char buf[65536];
    int status = 0;
    std::string failure, kind;
    bool stdoutSeen = false;
    while (!exited) {
        const long long now = MonotonicMillis();
        if (failure.empty() && now >= deadline) {
            failure = "gave no result within the wall-clock limit of " + SecondsText(wallSeconds);
            kind = "time_limit";
        }
        if (!failure.empty() && !killed) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            killed = true;
        }
        pollfd fds[3];
        nfds_t n = 0;
        int answerAt = -1, outAt = -1;
        if (answerOpen) answerAt = static_cast<int>(n), fds[n++] = {answer.read, POLLIN, 0};
        if (outOpen) outAt = static_cast<int>(n), fds[n++] = {out.read, POLLIN, 0};
        fds[n++] = {StopSignalFd(), POLLIN, 0};
        // The pipes need not close when the child ends (a process it left
        // behind may hold them), so its exit is looked for every 20 ms.
        long long wait = std::min<long long>(deadline - now, AnswerComplete(received) ? 1 : 20);
        if (wait < 0) wait = 0;
        const int ready = poll(fds, n, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR) {
            failure = std::string("could not be watched (poll: ") + std::strerror(errno) + ")";
            kind = "setup";
        }
        if (answerAt >= 0 && (fds[answerAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = read(answer.read, buf, sizeof buf);
            if (got > 0) {
                received.append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                answerOpen = false;
            }
        }
        if (outAt >= 0 && (fds[outAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            // Not read: the child looks at what waits in the pipe to tell
            // after which call it appeared. Bytes mean failure; the child may
            // finish (or fill the pipe and be stopped by the time limit).
            if (fds[outAt].revents & POLLIN) stdoutSeen = true;
            outOpen = false;
        }
        if (StopSignalReceived() && !killed) {
            run.stopSignal = StopSignalReceived();
            if (failure.empty()) {
                failure = "was stopped with the host by signal " + std::to_string(run.stopSignal);
                kind = "stopped";
            }
        }
        if (failure.empty() && waitpid(pid, &status, WNOHANG) == pid) {
            // Ended: what it wrote before is in the pipe; read it without
            // waiting for an end that a left-behind process may hold back.
            fcntl(answer.read, F_SETFL, fcntl(answer.read, F_GETFL) | O_NONBLOCK);
            ssize_t got;
            while (answerOpen && (got = read(answer.read, buf, sizeof buf)) > 0)
                received.append(buf, static_cast<size_t>(got));
            exited = true;
        }
        if (killed) {
            KillAndReap(pid);
            exited = true;
        }
    }
    close(answer.read);
    // Whatever the plug-in started and left running, in a session of its own
    // even, has come to us: end it.
    EndOrphans();
    // The record is read after the child has gone: it cannot change any more.
    // Output that came after the last call's check (the host's own
    // end-of-flight writes flush stdio first, so this is rare) is still caught.
    if (!stdoutSeen) {
        pollfd left = {out.read, POLLIN, 0};
        stdoutSeen = poll(&left, 1, 0) > 0 && (left.revents & POLLIN);
    }
    int call = progress->call;
    long long step = progress->step;
    const int stdoutCall = progress->stdoutCall;
    const long long stdoutStep = progress->stdoutStep;
    close(out.read);
    munmap(shared, sizeof(FlightProgress));

    const bool zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::vector<std::string> fields;
    // Writing to stdout spoils a flight that otherwise ended well, and is
    // the likelier cause of a hang (a full pipe); a crash or an exit is
    // reported as itself.
    if (stdoutSeen &&
        (failure.empty() ? zero && call == FlightProgress::DONE : kind == "time_limit")) {
        failure = "wrote to stdout";
        kind = "stdout";
        if (stdoutCall >= 0) {
            call = stdoutCall;
            step = stdoutStep;
        }
    }
    if (failure.empty()) {
        if (zero && UnpackFields(received, &fields) && fields.size() == 1 &&
            call == FlightProgress::DONE) {
            run.completed = true;
            run.answer = std::move(fields[0]);
            return run;
        }
        if (zero && call != FlightProgress::DONE) {
            failure = "ended the process (exit status 0)";
            kind = "exit";
        } else if (zero) {
            failure = "gave no whole result";
            kind = "no_result";
        } else if (WIFSIGNALED(status)) {
            failure = "was " + DescribeExit(status);
            kind = "signal";
        } else {
            failure = "ended the process (" + DescribeExit(status) + ")";
            kind = "exit";
        }
    }
    run.cause = failure;
    run.kind = kind;
    run.where = DescribeProgress(call, step);
    run.step = call == FlightProgress::TICK ? step : -1;
    // A stop signal is nobody's fault; anything else that ends the host's
    // own work is ours.
    if (FlightProgress::IsHost(call) && kind != "stopped" && kind != "setup") {
        run.internal = true;
        run.kind = "internal";
    }
    return run;
}

#endif

}  // namespace sim
