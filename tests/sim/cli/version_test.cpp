// --version names the build: the version, its commit, compiler and platform.
#include <gtest/gtest.h>

#include <string>

#include "command_line.h"

namespace {

using sim_test::CommandLine;
using sim_test::SimRun;

TEST_F(CommandLine, VersionNamesTheBuild) {
    const SimRun r = Sim("--version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("lander-sim ", 0), 0u) << r.out;
    for (const char* line : {"\ncommit ", "\ncompiler ", "\nplatform "})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
}

}  // namespace
