// The four outputs of a flight: each flag gets its own kind of file and is
// named in the list of files written, and no two of them may share a file or
// stdout.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run_sim.h"

namespace {

using sim_test::ReadFile;
using sim_test::SimRun;

const std::string PILOT = std::string(" --plugin ") + TEST_PILOT_PATH + " --scenario flat";

struct Output {
    const char* flag;
    const char* listedAs;  // the word before its path among the files written
    const char* begins;    // how its contents begin
};

const Output OUTPUTS[] = {
    {"--json", "report", "{\n"},
    {"--svg", "picture", "<svg "},
    {"--trace", "trace", "# lander-sim trace "},
    {"--html", "replay", "<!DOCTYPE html>"},
};

bool Begins(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Runs lander-sim from the test's own folder, so that a relative path names
// a file there.
class FlyOutputs : public ::testing::Test {
protected:
    SimRun Sim(const std::string& args) {
        const std::string out = Path("run.stdout"), err = Path("run.stderr");
        const std::string cmd = "cd '" + dir_.Path() + "' && " + LANDER_SIM_PATH + PILOT + " " +
                                args + " >'" + out + "' 2>'" + err + "' </dev/null";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }
    std::string Path(const std::string& name) const { return dir_ / name; }
    bool Exists(const std::string& name) const {
        return static_cast<bool>(std::ifstream(Path(name)));
    }

    sim_test::TempDir dir_;
};

TEST_F(FlyOutputs, EachFlagWritesItsOwnOutputAndListsIt) {
    std::string args;
    for (const Output& o : OUTPUTS) args += std::string(" ") + o.flag + " " + Path(o.listedAs);
    const SimRun r = Sim(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Output& o : OUTPUTS) {
        EXPECT_TRUE(Begins(ReadFile(Path(o.listedAs)), o.begins)) << o.flag;
        const std::string listed = std::string(o.listedAs) +
                                   std::string(13 - std::string(o.listedAs).size(), ' ') +
                                   Path(o.listedAs) + "\n";
        EXPECT_NE(r.out.find(listed), std::string::npos) << o.flag << ":\n" << r.out;
    }
}

TEST_F(FlyOutputs, EachFlagPutsItsOwnOutputOnStdout) {
    for (const Output& o : OUTPUTS) {
        const SimRun r = Sim(std::string(o.flag) + " -");
        ASSERT_EQ(r.status, 0) << o.flag << ": " << r.err;
        EXPECT_TRUE(Begins(r.out, o.begins)) << o.flag << ": " << r.out.substr(0, 80);
        EXPECT_NE(r.err.find("outcome"), std::string::npos) << o.flag << ": " << r.err;
    }
}

// Every pair, on one file by one name or two (a file not there yet), and on
// stdout: the flight is refused before it starts and nothing is written.
TEST_F(FlyOutputs, NoTwoOutputsShareAFileOrStdout) {
    const std::string twoFiles = "the same file is asked for two outputs";
    struct Spelling {
        std::string first, second;
    };
    const Spelling spellings[] = {{"o", "o"}, {"o", "./o"}, {"./o", Path("o")}, {"o", Path("o")}};
    for (size_t i = 0; i < std::size(OUTPUTS); ++i) {
        for (size_t j = i + 1; j < std::size(OUTPUTS); ++j) {
            const std::string a = OUTPUTS[i].flag, b = OUTPUTS[j].flag;
            for (const Spelling& s : spellings) {
                const std::string args = a + " " + s.first + " " + b + " " + s.second;
                const SimRun r = Sim(args);
                EXPECT_EQ(r.status, 2) << args << ": " << r.err;
                EXPECT_NE(r.err.find(twoFiles), std::string::npos) << args << ": " << r.err;
                EXPECT_EQ(r.out, "") << args;
                EXPECT_FALSE(Exists("o")) << args;
            }
            const SimRun r = Sim(a + " - " + b + " -");
            EXPECT_EQ(r.status, 2) << a << " " << b << ": " << r.err;
            EXPECT_NE(r.err.find(a + " and " + b + " both ask for stdout"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "") << a << " " << b;
        }
    }
}

}  // namespace
