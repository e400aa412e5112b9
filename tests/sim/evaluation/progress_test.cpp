// The progress of a batch: its texts, the live line that is always cleared
// before anything else is printed, the plain lines at their interval, and
// a whole batch and compare under a pseudo-terminal, read as a terminal
// shows them.
#include "evaluation/progress.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sim {
namespace {

TEST(ProgressText, ClockElapsedAndEta) {
    EXPECT_EQ(ClockText(0), "0:00");
    EXPECT_EQ(ClockText(7.9), "0:07");
    EXPECT_EQ(ClockText(754), "12:34");
    EXPECT_EQ(ClockText(3723), "1:02:03");
    EXPECT_EQ(ClockText(-5), "0:00");
    EXPECT_EQ(ClockText(1.0 / 0.0), "0:00");

    EXPECT_EQ(LiveProgressText(0, 200, 1.5), "0/200 flights  0:01 elapsed  ETA -");
    // 12 in 3 s: 188 more take 47 s.
    EXPECT_EQ(LiveProgressText(12, 200, 3), "12/200 flights  0:03 elapsed  ETA 0:47");
    // The time left is rounded up: a wait shows 0:01 until it is over.
    EXPECT_EQ(LiveProgressText(199, 200, 19.9), "199/200 flights  0:19 elapsed  ETA 0:01");
    EXPECT_EQ(LiveProgressText(200, 200, 20), "200/200 flights  0:20 elapsed  ETA 0:00");
    EXPECT_EQ(PlainProgressText(12, 200, 3),
              "lander-sim: 12/200 flights, 4.0 flights/s, 0:03 elapsed, ETA 0:47");
    EXPECT_EQ(PlainProgressText(0, 200, 0),
              "lander-sim: 0/200 flights, 0.0 flights/s, 0:00 elapsed, ETA -");
}

// What a ProgressLine wrote, through a temporary file.
class ProgressOutput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(file_, nullptr); }
    void TearDown() override { std::fclose(file_); }
    std::string Written() {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    std::FILE* file_ = std::tmpfile();
};

TEST_F(ProgressOutput, LiveLineIsClearedBeforeAnotherLineAndAtTheEnd) {
    {
        ProgressLine line(4, {ProgressStyle::LIVE, 0}, file_);
        line.Step(1);
        line.Tick(1.1);  // too soon to redraw
        line.Say("lander-sim: error: seed 2: broken", 1.2);
        line.Step(2);
        line.Clear();
        line.Clear();  // nothing left to clear
    }
    EXPECT_EQ(Written(),
              "\r1/4 flights  0:01 elapsed  ETA 0:03\033[K"
              "\r\033[Klander-sim: error: seed 2: broken\n"
              "\r1/4 flights  0:01 elapsed  ETA 0:04\033[K"
              "\r2/4 flights  0:02 elapsed  ETA 0:02\033[K"
              "\r\033[K");
}

TEST_F(ProgressOutput, PlainLinesComeAtTheirIntervalAndErrorsStandAlone) {
    {
        ProgressLine line(10, {ProgressStyle::PLAIN, 1.0}, file_);
        line.Step(0.5);  // before the first interval: nothing
        line.Tick(1.0);
        line.Step(1.6);  // within the interval since the last line
        line.Say("lander-sim: error: seed 3: broken", 1.7);
        line.Tick(2.2);
    }
    EXPECT_EQ(Written(),
              "lander-sim: 1/10 flights, 1.0 flights/s, 0:01 elapsed, ETA 0:09\n"
              "lander-sim: error: seed 3: broken\n"
              "lander-sim: 2/10 flights, 0.9 flights/s, 0:02 elapsed, ETA 0:09\n");
}

TEST_F(ProgressOutput, NoneWritesOnlyTheErrors) {
    {
        ProgressLine line(3, {ProgressStyle::NONE, 0}, file_);
        line.Step(1);
        line.Say("lander-sim: error: x", 2);
        line.Tick(100);
    }
    EXPECT_EQ(Written(), "lander-sim: error: x\n");
}

// ---------------------------------------------- under a pseudo-terminal

struct Transcript {
    int status = -1;
    std::string raw;
};

// Runs lander-sim with stdout and stderr on one pseudo-terminal, as a user
// at a terminal would.
Transcript RunOnTerminal(const std::vector<std::string>& args) {
    Transcript t;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        std::string sim = LANDER_SIM_PATH;
        argv.push_back(sim.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return t;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        t.raw.append(buf, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

// The lines a terminal shows for `raw`: a carriage return goes back to the
// start of the line, ESC [ K erases to its end, anything else overwrites.
std::vector<std::string> Screen(const std::string& raw) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        std::string& line = lines.back();
        if (raw.compare(i, 3, "\033[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else if (raw[i] == '\r') {
            column = 0;
        } else if (raw[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (column < line.size())
                line[column] = raw[i];
            else
                line += raw[i];
            ++column;
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

TEST(TerminalTranscript, ScreenErasesAndOverwritesAsATerminalDoes) {
    EXPECT_EQ(Screen("abc\rx\n"), (std::vector<std::string>{"xbc"}));
    EXPECT_EQ(Screen("12/20 flights\r\033[Kflights 20 flown\r\n"),
              (std::vector<std::string>{"flights 20 flown"}));
    EXPECT_EQ(Screen("abc\r\033[K\rx"), (std::vector<std::string>{"x"}));
}

struct TerminalCase {
    const char* name;
    std::vector<std::string> args;
    const char* firstLine;  // how the table starts
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class ProgressOnTerminal : public ::testing::TestWithParam<TerminalCase> {};

// The live line was shown (with its ETA) and is gone from the screen: the
// table starts on a line of its own and no line holds a leftover of it.
TEST_P(ProgressOnTerminal, LiveLineLeavesNothingOnTheScreen) {
    const TerminalCase& c = GetParam();
    const Transcript t = RunOnTerminal(c.args);
    ASSERT_EQ(t.status, 0) << t.raw;
    EXPECT_NE(t.raw.find(" elapsed  ETA "), std::string::npos) << t.raw;
    const std::vector<std::string> screen = Screen(t.raw);
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen[0].rfind(c.firstLine, 0), 0u) << screen[0];
    for (const std::string& line : screen)
        EXPECT_EQ(line.find("ETA"), std::string::npos) << "left on the screen: " << line;
}

TEST(TerminalTranscript, QuietShowsNoProgress) {
    const Transcript t = RunOnTerminal(
        {"batch", "--plugin", TEST_PILOT_PATH, "--seeds", "1..3", "--time-limit", "2", "--quiet"});
    ASSERT_EQ(t.status, 0) << t.raw;
    EXPECT_EQ(t.raw.find("ETA"), std::string::npos) << t.raw;
    EXPECT_EQ(Screen(t.raw)[0].rfind("flights          3 flown", 0), 0u) << t.raw;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ProgressOnTerminal,
    ::testing::Values(TerminalCase{"batch",
                                   {"batch", "--plugin", TEST_PILOT_PATH, "--seeds", "1..6", "-j",
                                    "2", "--time-limit", "2"},
                                   "flights          6 flown"},
                      TerminalCase{
                          "compare",
                          {"compare", "--plugin", TEST_PILOT_PATH, "--plugin", FREE_FALL_PILOT_PATH,
                           "--seeds", "1..3", "-j", "2", "--time-limit", "2"},
                          "A  "}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace sim
