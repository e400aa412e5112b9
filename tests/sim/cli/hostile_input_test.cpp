// Scenario files and output paths as a hostile user would give them: every
// bad file is refused with status 2 and one line naming it, never an abort;
// a strange but valid one gives well-formed outputs; an output path that is
// a FIFO or a symlink is written through, not replaced; outputs are written
// all or none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/output_files.h"
#include "base/text_safety.h"
#include "sim_process_support.h"
#include "xml_check.h"

namespace sim::test {
namespace {

// A valid scenario with `extra` spliced in before the closing brace (or,
// with `replace`, the whole text).
std::string ScenarioText(const std::string& extra) {
    // The text stops inside the top-level object, after "start", so extra has to be empty or begin
    // with a comma. For example, an extra of , "name": "a" adds one more field. A key already
    // present here, or given twice in extra, ends up as a duplicate in the file.
    return R"({"ground": [[-300, 0], [100, 0], [140, 0], [800, 20]],
  "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100})" +
           extra + "}";
}

// Builds level ground of exactly n points for n of 2 or more: one at -300, n - 2 between and one
// at 800. With n = 5001 the last inner x is -300 + 1100 * 4999 / 5001, about 799.56, so x keeps
// rising up to the end point and the number of points is the only thing wrong with the ground.
std::string ManyPoints(size_t n) {
    std::string points = "[[-300, 0]";
    // Written as i + 1 < n because n - 1 would wrap round for an unsigned n of 0. The 1100.0 makes
    // the division one of doubles; in integers the points would fall on whole numbers and repeat.
    for (size_t i = 1; i + 1 < n; ++i)
        points += ", [" + std::to_string(-300.0 + 1100.0 * i / n) + ", 0]";
    return points + ", [800, 0]]";
}

// Every text is tried both as a single flight's scenario and as one of a batch's, since both
// commands have to refuse it in the same way.
TEST(HostileScenario, BadFilesAreRefusedWithOneLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* mustMention;
    };
    // For rows that bring their own ground, which ScenarioText does not allow because its ground
    // is fixed.
    const std::string pad =
        R"("pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100})";
    // Each shape breaks one rule. The collinear rock rises 5 for every 10 across, so it has no
    // area; the bowtie's second and fourth edges cross at (10, 50); the folding rock goes right to
    // x = 20 and straight back to 10; the covering rock spans 90..150 around a pad of 100..140.
    // 1e400 is past the largest double, about 1.8e308. The literal with \xAF is split so that the
    // b after it is not read as another hex digit. The last description alone has 1048576 bytes,
    // so the text around it takes the file over the limit.
    const Case cases[] = {
        {"1e400 in a point", R"({"ground": [[-300, 0], [800, 1e400]], )" + pad + "}", "1e400"},
        {"-1e400 in the start", ScenarioText(R"(, "rules": {"time_limit": -1e400})"), "-1e400"},
        {"a huge integer exponent", ScenarioText(R"(, "rules": {"sensor_range": 1E999999})"),
         "outside the range of a double"},
        {"duplicate top-level key", ScenarioText(R"(, "name": "a", "name": "b")"),
         "field 'name': given more than once"},
        {"duplicate key inside pad",
         R"({"ground": [[-300, 0], [800, 0]], "pad": {"x0": 100, "x1": 140, "y": 0, "x0": 90}, "start": {"x": 50, "y": 100}})",
         "field 'pad.x0': given more than once"},
        {"collinear rock", ScenarioText(R"(, "rocks": [[[0, 40], [10, 45], [20, 50]]])"),
         "on one line"},
        {"repeated vertex", ScenarioText(R"(, "rocks": [[[0, 40], [20, 40], [20, 40], [0, 60]]])"),
         "repeats vertex"},
        {"bowtie rock", ScenarioText(R"(, "rocks": [[[0, 40], [20, 40], [0, 60], [20, 60]]])"),
         "cross or touch"},
        {"rock folding back on itself",
         ScenarioText(R"(, "rocks": [[[0, 40], [20, 40], [10, 40], [10, 60]]])"), "fold back"},
        {"rock covering the pad",
         ScenarioText(R"(, "rocks": [[[90, -10], [150, -10], [150, 20], [90, 20]]])"),
         "covers the whole pad"},
        {"too many ground points", R"({"ground": )" + ManyPoints(5001) + ", " + pad + "}",
         "more than 5000 points"},
        {"a raw control byte in a string", ScenarioText(", \"name\": \"a\x01b\""),
         "not valid JSON"},
        {"bytes that are not UTF-8",
         ScenarioText(", \"name\": \"a\xC0\xAF"
                      "b\""),
         "not valid JSON"},
        // Values no flight can be drawn or stepped with: named up front.
        {"a start velocity of 1e308",
         R"({"ground": [[-300, 0], [100, 0], [140, 0], [800, 20]], "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100, "vx": 1e308}})",
         "field 'start.vx': must lie within -10000..10000"},
        {"a 30-digit start velocity",
         R"({"ground": [[-300, 0], [100, 0], [140, 0], [800, 20]], "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100, "vy": -123456789012345678901234567890}})",
         "field 'start.vy'"},
        {"a huge start angle",
         R"({"ground": [[-300, 0], [100, 0], [140, 0], [800, 20]], "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100, "angle": 1e20}})",
         "field 'start.angle'"},
        {"a time step of 1e300", ScenarioText(R"(, "rules": {"time_step": 1e300})"),
         "field 'rules.time_step': must lie within 0.0001..1"},
        {"a tiny time step", ScenarioText(R"(, "rules": {"time_step": 1e-300})"),
         "field 'rules.time_step'"},
        {"a huge time limit", ScenarioText(R"(, "rules": {"time_limit": 1e300})"),
         "field 'rules.time_limit'"},
        {"a huge sensor range", ScenarioText(R"(, "rules": {"sensor_range": 1e300})"),
         "field 'rules.sensor_range'"},
        {"a huge landing speed", ScenarioText(R"(, "rules": {"max_landing_speed": 1e300})"),
         "field 'rules.max_landing_speed'"},
        {"a misspelt field inside an object",
         R"({"ground": [[-300, 0], [800, 0]], "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100, "angel": 0.1}})",
         "field 'start.angel': unknown field; did you mean 'start.angle'?"},
        {"a misspelt top-level field", ScenarioText(R"(, "rulse": {})"),
         "field 'rulse': unknown field; did you mean 'rules'?"},
        {"an unknown field near nothing", ScenarioText(R"(, "colour": "red")"),
         "field 'colour': unknown field"},
        {"larger than the file limit",
         ScenarioText(", \"description\": \"" + std::string(1 << 20, 'x') + "\""),
         "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for every row, so that a report left by one row cannot fail the next.
        TempDir dir;
        const std::string file = dir / "bad.json";
        // Binary mode keeps the control and non-UTF-8 bytes as they are. The unnamed stream is
        // closed at the end of this statement, so the file is complete before lander-sim reads it.
        std::ofstream(file, std::ios::binary) << c.text;
        // The batch lists the built-in flat after the bad file: one bad scenario has to refuse the
        // whole batch, not just its own flights.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--scenario", file, "--json", dir / "r.json"},
              std::vector<std::string>{"batch", "--scenarios", file + ",flat", "--json",
                                       dir / "r.json"}}) {
            const SimRun r = Sim(args, dir);
            EXPECT_EQ(r.status, 2) << r.err;
            // Stops the test when the count is wrong.
            ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
            EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << r.err;
            // The message has to come back from ValidUtf8 unchanged, which matters most for the
            // row whose file holds the bytes C0 AF.
            EXPECT_EQ(ValidUtf8(r.err), r.err);
            // Holds for the batch too, although flat by itself could have been flown and reported.
            EXPECT_FALSE(Exists(dir / "r.json"));
        }
    }
}

// A 200-character name full of markup, escapes and control characters:
// flown, and every output well-formed.
TEST(HostileScenario, StrangeNameGivesWellFormedOutputs) {
    TempDir dir;
    // A raw string, so the file holds the escapes as plain text and the JSON parser turns them
    // into ESC, NUL, newline and the rest. Written as real control bytes they would make the file
    // invalid JSON, as in the test above. The padding goes after them and so cannot split an
    // escape.
    std::string name = R"(<svg>&amp; \u001b[2J\u0001\n\r\u0000\u0085 \")";
    while (name.size() < 200) name += "x&<>";
    const std::string file = dir / "name.json";
    std::ofstream(file, std::ios::binary) << ScenarioText(", \"name\": \"" + name + "\"");
    const SimRun r = Sim({"--scenario", file, "--plugin", TEST_PILOT_PATH, "--json", dir / "r.json",
                          "--svg", dir / "r.svg", "--trace", dir / "r.trace"},
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary on stdout may show the name, but not its raw ESC, which a terminal would obey as
    // the start of a clear-screen sequence.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x01'), std::string::npos);
    EXPECT_EQ(XmlProblem(ReadFile(dir / "r.svg")), "");
    const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "r.json"));
    // JSON needs no escaping of markup, so after parsing the name begins just as it was given.
    // Only this start is compared, as the control characters come later in the name.
    EXPECT_EQ(report["scenario"].get<std::string>().substr(0, 6), "<svg>&");
    std::istringstream trace(ReadFile(dir / "r.trace"));
    std::string line;
    // Counts the lines before the first one without a leading '#'. Were the name's newline written
    // raw into this header, the rest of the name would start a line of its own and end the count
    // early. An empty line ends it too, since line[0] is then the terminating null.
    int comments = 0;
    while (std::getline(trace, line) && line[0] == '#') ++comments;
    EXPECT_EQ(comments, 4);
}

// One run covers both kinds of path, with the report going to the FIFO and the trace to the
// symlink.
TEST(OutputPaths, FifoAndSymlinkAreWrittenThroughNotReplaced) {
    TempDir dir;
    const std::string fifo = dir / "pipe", target = dir / "target.json", link = dir / "link.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The old contents let the last check tell a write through the link from a target left alone.
    std::ofstream(target) << "old";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string fromFifo;
    // Opening a FIFO blocks until the other end is opened as well, so the reader needs its own
    // thread while Sim waits for the program to finish.
    std::thread reader([&] { fromFifo = ReadFile(fifo); });
    const SimRun r = Sim(
        {"--scenario", "flat", "--plugin", TEST_PILOT_PATH, "--json", fifo, "--trace", link}, dir);
    // Has to come before fromFifo is read, because until then the thread may still be writing to
    // it.
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    // lstat looks at the path itself. stat would follow the symlink below and report its target,
    // and S_ISLNK could then not be true.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    EXPECT_TRUE(nlohmann::json::parse(fromFifo).contains("outcome")) << fromFifo;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the symlink was replaced";
    // rfind from position 0 can match only at the start, so this asks whether the target now
    // begins with the trace header.
    EXPECT_EQ(ReadFile(target).rfind("# lander-sim trace", 0), 0u);
}

// The pairs name one file by the same path, by a path with an extra ./ and through a symlink.
// Comparing the paths as text would catch only the first.
TEST(OutputPaths, OneFileForTwoOutputsIsRefused) {
    TempDir dir;
    const std::string link = dir / "other.svg";
    std::ofstream(dir / "same") << "keep";
    ASSERT_EQ(symlink((dir / "same").c_str(), link.c_str()), 0);
    for (const auto& [svg, trace] :
         {std::pair{dir / "same", dir / "same"}, std::pair{dir / "same", dir / "./same"},
          std::pair{link, dir / "same"}}) {
        const SimRun r =
            Sim({"--scenario", "flat", "--plugin", TEST_PILOT_PATH, "--svg", svg, "--trace", trace},
                dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("two outputs"), std::string::npos) << r.err;
        // Shows that the refusal comes before the file is opened for writing, which would have
        // emptied it.
        EXPECT_EQ(ReadFile(dir / "same"), "keep");
    }
}

// An output that cannot be written is refused before the flight: a missing
// folder, a folder nothing may be written into, a directory, two outputs on
// one file. Nothing is written, not even the outputs that could be.
TEST(OutputPaths, UnwritableOutputIsRefusedBeforeTheFlight) {
    // One folder can serve all rows because a refused run leaves neither r.json nor r.trace
    // behind, and both are checked after each.
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string svg;
        const char* mustMention;
    };
    // Only the --svg path changes from row to row. The last one repeats the path given to --json,
    // so two flags clash there, while in the others the picture's path is bad in itself.
    const Case cases[] = {
        {"missing folder", dir / "missing/r.svg", "missing/r.svg: the folder"},
        {"a directory", dir / "folder", "folder: is a directory"},
        // Refused to root as well: nothing can be created in /proc.
        {"a folder nothing may be written into", "/proc/r.svg", "/proc/r.svg: cannot write into"},
        {"the report's own file", dir / "r.json", "two outputs"},
    };
    for (const Case& c : cases) {
        const SimRun r = Sim({"--scenario", "flat", "--plugin", TEST_PILOT_PATH, "--json",
                              dir / "r.json", "--trace", dir / "r.trace", "--svg", c.svg},
                             dir);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
        // One line, before any flight: no summary.
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_FALSE(Exists(dir / "r.json")) << c.what;
        EXPECT_FALSE(Exists(dir / "r.trace")) << c.what;
    }
}

// One output cannot be written when the flight is over (its folder went
// away meanwhile): none is, and no temporary file is left beside them.
TEST(OutputPaths, AllOutputsOrNone) {
    // WriteOutputs is called directly because the command line would already refuse the missing
    // folder before the flight, and this step would not be reached.
    TempDir dir;
    std::string error;
    // The bad path comes last, so the two good ones have been dealt with, or at least seen, by the
    // time it fails.
    EXPECT_FALSE(WriteOutputs(
        {{dir / "r.json", "{}"}, {dir / "r.trace", "trace"}, {dir / "missing/r.svg", "<svg/>"}},
        &error));
    EXPECT_NE(error.find("missing/r.svg"), std::string::npos) << error;
    EXPECT_FALSE(Exists(dir / "r.json"));
    EXPECT_FALSE(Exists(dir / "r.trace"));
    // Looks for leftovers under names other than the two checked above. lander-sim is not run in
    // this folder, so no captured output adds to the count.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.path().filename().string()[0] != '.';
    EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace sim::test
