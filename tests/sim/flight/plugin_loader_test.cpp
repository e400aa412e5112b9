/*
 * Loads libraries through Plugin and checks both outcomes. For files that must be refused, the
 * exception's text is captured and searched for the path and the reason; a working plug-in must
 * load and offer its entry points.
 */
#include "flight/plugin_loader.h"

#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace sim {
namespace {

// The text returned after a successful load contains none of the expected parts, so a library
// accepted by mistake fails the checks below.
std::string LoadError(const std::string& path) {
    try {
        Plugin p(path);
    } catch (const PluginError& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(PluginLoader, RefusesWhatIsNotAPlugInNamingFileAndExport) {
    const std::string textFile = test::WriteTempFile("sim_loader_not_a_library.so", "just text\n");
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> mustMention;
    };
    const Case cases[] = {
        {"missing file",
         "/nonexistent/ai_interface.so",
         {"/nonexistent/ai_interface.so", "not found"}},
        {"not a library", textFile, {textFile, "cannot load"}},
        {"library without the interface",
         NOT_A_PLUGIN_PATH,
         {NOT_A_PLUGIN_PATH, "not a plug-in", "Set_Callback_Functions"}},
        {"library missing one export",
         INCOMPLETE_PLUGIN_PATH,
         {INCOMPLETE_PLUGIN_PATH, "missing export 'Tick'"}},
    };
    for (const Case& c : cases) {
        const std::string message = LoadError(c.path);
        for (const std::string& part : c.mustMention)
            EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
        // The message has to stay on a single line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.what;
    }
}

TEST(PluginLoader, ResolvesAllFiveExports) {
    Plugin p(TEST_PILOT_PATH);
    // The name is read before the callbacks are set or init is called.
    EXPECT_STREQ(p.getName(), "test pilot");
    EXPECT_NE(p.setCallbackFunctions, nullptr);
    EXPECT_NE(p.init, nullptr);
    EXPECT_NE(p.tick, nullptr);
    EXPECT_NE(p.cleanup, nullptr);
}

}  // namespace
}  // namespace sim
