// Whole writes through signals: a handler installed without SA_RESTART
// interrupts a large write to a pipe that is read slowly, so write(2)
// returns early or fails with EINTR again and again; every byte must still
// arrive, once and in order.
#include "base/fd_io.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace sim {
namespace {

std::atomic<int> g_interrupts{0};
void CountInterrupt(int) { ++g_interrupts; }

// Reads everything from `fd` in small pieces with pauses, so the writer
// finds the pipe full and waits (where the signals reach it).
std::string ReadSlowly(int fd) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the signals are the writer's
    std::string got;
    for (int pieces = 0;; ++pieces) {
        if (pieces % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const ReadResult r = ReadSome(fd, &got);
        if (r != ReadResult::Data) break;
    }
    return got;
}

TEST(WriteAll, WritesEveryByteThroughSignalsThatInterruptIt) {
    UniqueFd readEnd, writeEnd;
    ASSERT_TRUE(MakePipe(&readEnd, &writeEnd));
    std::string data(4 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) >> 7);

    std::string received;
    std::thread reader([&] { received = ReadSlowly(readEnd.Get()); });
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = CountInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked writes fail with EINTR
    sigaction(SIGALRM, &action, &previous);
    const itimerval every = {{0, 500}, {0, 500}}, off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &every, nullptr);

    const bool written = WriteAll(writeEnd.Get(), data);
    const int error = errno;

    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    writeEnd.Reset();
    reader.join();
    EXPECT_TRUE(written) << std::strerror(error);
    EXPECT_GT(g_interrupts.load(), 0) << "no signal arrived during the write: nothing was tested";
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data) << "bytes lost, repeated or reordered";
}

TEST(WriteAll, FailsOnAClosedPipeInsteadOfSpinning) {
    UniqueFd readEnd, writeEnd;
    ASSERT_TRUE(MakePipe(&readEnd, &writeEnd));
    readEnd.Reset();
    struct sigaction ignore, previous;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const bool written = WriteAll(writeEnd.Get(), std::string(1 << 20, 'x'));
    const int error = errno;
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EPIPE);
}

}  // namespace
}  // namespace sim
