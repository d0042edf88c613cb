// Compute buffers and shaders through the real program: the sample's workbench fills a buffer and reads it back,
// then doubles it with the "Double" kernel where the device runs compute shaders. The null device of a batch run
// keeps no buffer and runs no kernel; the OpenGL core device does both (the window tests run it in a window).
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using PlayerComputeTest = PlayerSceneTest;

TEST_F(PlayerComputeTest, TheNullDeviceReadsNothingBackAndRunsNoKernel)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("ComputeBuffer 16 x 4: read back 0 of 16\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Compute shaders not supported on this device\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Compute doubled"), std::string::npos) << result.output;
}
} // namespace
