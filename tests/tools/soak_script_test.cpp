#include "support/TestFiles.h"

#include <gtest/gtest.h>

// A short soak run that goes well ends with status 0: the script once ended
// with 1 after every run, so nothing calling it could trust its status.
TEST(SoakScript, AGoodRunEndsWithStatusZero)
{
    std::string dist = distDirectory();
    std::string build = dist.substr(0, dist.find_last_of('/'));
    std::string output;
    int status = runCommand("VEXA_SOAK_STEP=1 '" + std::string(VEXA_SOURCE_DIR) + "/bench/soak.sh' 3 '" + build +
                                "' 2>&1",
                            &output);
    EXPECT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("Vexa ended with status 0\n")) << output;
}
