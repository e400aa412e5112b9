// Plug-ins that hang, crash, end the process, print to stdout or return a
// name that is not UTF-8, flown alone and in a batch: each bad flight is an
// error naming its cause and step, within the time limit, nothing is
// written half, the batch's other flights are flown, and no process is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/text_safety.h"
#include "sim_process_support.h"
#include "xml_check.h"

namespace sim::test {
namespace {

struct Hostile {
    const char* kind;
    const char* path;
    const char* cause;      // in the error line
    const char* causeWord;  // "cause" in a batch report
};

// Each misbehaves at step 5 of the "flat" scenario (see hostile_plugin.cpp).
const Hostile HOSTILE[] = {
    {"hang", HOSTILE_HANG_PATH, "wall-clock limit of 2 s", "time_limit"},
    {"crash", HOSTILE_CRASH_PATH, "killed by signal 11", "signal"},
    {"exit", HOSTILE_EXIT_PATH, "ended the process (exit status 0)", "exit"},
    {"stdout", HOSTILE_STDOUT_PATH, "wrote to stdout", "stdout"},
};

TEST(HostilePlugin, SingleFlightIsAnErrorNamingPluginCauseAndStep) {
    for (const Hostile& h : HOSTILE) {
        SCOPED_TRACE(h.kind);
        TempDir dir;
        const SimRun r =
            Sim({"--plugin", h.path, "--scenario", "flat", "--wall-limit", "2", "--json",
                 dir / "r.json", "--svg", dir / "r.svg", "--trace", dir / "r.trace"},
                dir);
        EXPECT_EQ(r.status, 2) << r.err;
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        const std::string line = r.ErrLines()[0];
        for (const std::string& part :
             {std::string(h.path), std::string(h.cause), std::string("in Tick at step 5"),
              std::string("scenario flat")})
            EXPECT_NE(line.find(part), std::string::npos) << line;
        EXPECT_EQ(r.out, "") << "nothing reaches stdout, the plug-in's noise included";
        EXPECT_LT(r.seconds, 10.0);
        for (const char* f : {"r.json", "r.svg", "r.trace"}) EXPECT_FALSE(Exists(dir / f)) << f;
        EXPECT_EQ(LeftoverProcesses(), 0);
    }
}

// The same plug-ins in a batch with two scenarios they fly soundly: the bad
// flight is listed as an error with its cause and step, the others flown.
TEST(HostilePlugin, BatchListsTheBadFlightAndFliesTheRest) {
    for (const Hostile& h : HOSTILE) {
        SCOPED_TRACE(h.kind);
        TempDir dir;
        const SimRun r =
            Sim({"batch", "--plugin", h.path, "--scenarios", "default,flat,cliff", "--wall-limit",
                 "2", "-j", "3", "--json", dir / "b.json", "--jsonl", dir / "b.jsonl"},
                dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_LT(r.seconds, 15.0);
        const nlohmann::json doc = nlohmann::json::parse(ReadFile(dir / "b.json"));
        std::vector<nlohmann::json> flights;
        std::istringstream lines(ReadFile(dir / "b.jsonl"));
        for (std::string line; std::getline(lines, line);)
            flights.push_back(nlohmann::json::parse(line));
        ASSERT_EQ(flights.size(), 3u);
        for (const auto& f : flights) {
            if (f["job"] == "flat") {
                EXPECT_EQ(f["cause"], h.causeWord) << f.dump();
                EXPECT_EQ(f["step"], 5) << f.dump();
                EXPECT_NE(f["error"].get<std::string>().find(h.cause), std::string::npos);
                EXPECT_FALSE(f.contains("outcome"));
            } else {
                EXPECT_FALSE(f.contains("error")) << f.dump();
                EXPECT_TRUE(f.contains("outcome")) << f.dump();
            }
        }
        EXPECT_EQ(doc["summary"]["errors"], 1);
        EXPECT_NE(r.err.find(h.cause), std::string::npos) << r.err;
        EXPECT_EQ(LeftoverProcesses(), 0);
    }
}

// A comparison in which one side could not fly a flight fails, as a batch
// does: every flight on that side, or just one.
TEST(HostilePlugin, CompareFailsWhenASideCouldNotFly) {
    struct Case {
        const char* what;
        const char* scenarios;
        int status;
    } cases[] = {
        {"one flight of B", "default,flat", 1},
        {"every flight of B", "flat", 1},
        {"none", "default,cliff", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const SimRun r = Sim({"compare", "--plugin", TEST_PILOT_PATH, "--plugin",
                              HOSTILE_CRASH_PATH, "--scenarios", c.scenarios, "-j", "2"},
                             dir);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(LeftoverProcesses(), 0);
    }
}

TEST(HostilePlugin, StopSignalToASingleFlightEndsItsFlightProcess) {
    TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    const pid_t sim = StartSim({"--plugin", HOSTILE_HANG_PATH, "--scenario", "flat", "--wall-limit",
                                "60", "--json", dir / "r.json"},
                               dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kill(sim, SIGTERM);
    const SimRun r = FinishSim(sim, dir, started);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_FALSE(Exists(dir / "r.json"));
    EXPECT_EQ(LeftoverProcesses(), 0);
}

TEST(HostilePlugin, StopSignalToBatchEndsEveryWorker) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const auto started = std::chrono::steady_clock::now();
        const pid_t batch =
            StartSim({"batch", "--plugin", HOSTILE_HANG_PATH, "--scenarios", "flat,flat,flat,flat",
                      "--wall-limit", "60", "-j", "4", "--json", dir / "b.json"},
                     dir);
        // Long enough for the workers and their flights to be hanging.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(batch, signal);
        const SimRun r = FinishSim(batch, dir, started);
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_LT(r.seconds, 10.0);
        EXPECT_FALSE(Exists(dir / "b.json"));
        EXPECT_NE(r.err.find("stopped by signal"), std::string::npos) << r.err;
        EXPECT_EQ(LeftoverProcesses(), 0);
    }
}

// A plug-in that starts a process in a session of its own and leaves it
// running: the flight is flown, and the process ended with it, alone and in
// a batch.
// A stopped batch or compare that keeps its records in a file says where
// they are and how to finish the run.
TEST(HostilePlugin, AStoppedRunSaysWhereItsFinishedRecordsAre) {
    struct Case {
        const char* command;
        const char* done;
    };
    for (const Case& c : {Case{"batch", "flights"}, Case{"compare", "pairs"}}) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        std::vector<std::string> args = {c.command, "--plugin", HOSTILE_HANG_PATH};
        if (std::string(c.command) == "compare")
            args.insert(args.end(), {"--plugin", HOSTILE_HANG_PATH});
        args.insert(args.end(), {"--scenarios", "flat,flat", "--wall-limit", "60", "-j", "2",
                                 "--jsonl", (dir / "r.jsonl"), "--quiet"});
        const auto started = std::chrono::steady_clock::now();
        const pid_t run = StartSim(args, dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(run, SIGTERM);
        const SimRun r = FinishSim(run, dir, started);
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
        EXPECT_NE(r.err.find(std::string("lander-sim: ") + c.command +
                             " stopped by signal 15; every worker ended; the " + c.done +
                             " it finished are in " + (dir / "r.jsonl") +
                             ", and --resume completes the run\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(LeftoverProcesses(), 0);
    }
}

TEST(HostilePlugin, AProcessThePluginLeavesBehindIsEnded) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--plugin", HOSTILE_DAEMON_PATH, "--scenario", "flat"},
          std::vector<std::string>{"batch", "--plugin", HOSTILE_DAEMON_PATH, "--scenarios",
                                   "flat,default", "-j", "2"}}) {
        SCOPED_TRACE(args[0]);
        TempDir dir;
        const SimRun r = Sim(args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_LT(r.seconds, 10.0);
        EXPECT_EQ(LeftoverProcesses(), 0);
    }
}

// A name of bytes that are not UTF-8, with control characters and markup:
// the flight is flown and every output is well-formed.
TEST(HostilePlugin, BadNameReachesEveryOutputSafely) {
    TempDir dir;
    const SimRun r = Sim({"--plugin", HOSTILE_BAD_NAME_PATH, "--scenario", "flat", "--json",
                          dir / "r.json", "--svg", dir / "r.svg", "--trace", dir / "r.trace"},
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no raw escape on the terminal";
    EXPECT_NE(r.out.find("\\x1b[31m"), std::string::npos) << r.out;
    EXPECT_EQ(ValidUtf8(r.out), r.out);

    const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "r.json"));
    EXPECT_EQ(report["ai_name"], "bad\xEF\xBF\xBDname\xEF\xBF\xBD\xEF\xBF\xBD\x01\x1b[31m<&>\"");
    EXPECT_EQ(XmlProblem(ReadFile(dir / "r.svg")), "");

    std::istringstream trace(ReadFile(dir / "r.trace"));
    std::string line;
    int comments = 0;
    while (std::getline(trace, line) && line[0] == '#') ++comments;
    EXPECT_EQ(comments, 4) << "one header line per field";
    EXPECT_EQ(line.rfind("step time", 0), 0u);
}

}  // namespace
}  // namespace sim::test
