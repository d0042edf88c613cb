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

// On the OpenGL core device (SDL's offscreen driver, no display) the workbench doubles the values, collects those
// above 20 through an append buffer's counter and paints a random-write render texture; a close request ends the
// run through the quit sequence.
TEST_F(PlayerComputeTest, TheOpenGLCoreDeviceCollectsThroughCountersAndPaintsImages)
{
    CopySampleData();
    const RunResult result =
        RunUntilLine("-nolog -force-glcore", "Compute painted", "TERM", "0.5", "SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const char* const lines[] = {"ComputeBuffer 16 x 4: read back 16 of 16\n", "Compute doubled 16 values, last 30\n",
                                 "Compute collected 5 values above 20\n", "Compute painted 16 of 16 texels\n"};
    ExpectLinesOnceInOrder(result.output, lines);
    EXPECT_EQ(result.output.find("Bad render texture format"), std::string::npos) << result.output;
}

// The shared assets with the "Collect" kernel's counter moved to offset 1024, past the device's 256 counters: the
// kernel is refused with an error and does not run, nothing is counted, and the rest of the workbench goes on.
TEST_F(PlayerComputeTest, ACounterPastTheSharedCounterBufferIsRefusedAndTheRunGoesOn)
{
    CopySampleData();
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    bool changed = false;
    for (rapidjson::Value& kernel : FieldsOf(shared, 180)["variants"][0]["kernels"].GetArray()) {
        if (std::string(kernel["name"]["name"].GetString()) != "Collect")
            continue;
        std::string code = kernel["code"].GetString();
        const size_t at = code.find("offset = 0");
        ASSERT_NE(at, std::string::npos) << code;
        code.replace(at, 10, "offset = 1024");
        kernel["code"].SetString(code.c_str(), rapidjson::SizeType(code.size()), shared.GetAllocator());
        changed = true;
    }
    ASSERT_TRUE(changed);
    WriteDataFile("sharedassets0.assets", shared);
    const RunResult result =
        RunUntilLine("-nolog -force-glcore", "Compute painted", "TERM", "0.5", "SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const char* const lines[] = {"Compute doubled 16 values, last 30\n",
                                 "ComputeBuffer counter at offset 1024 is past the 256 counters",
                                 "Compute collected 0 values above 20\n", "Compute painted 16 of 16 texels\n"};
    ExpectLinesOnceInOrder(result.output, lines);
}
} // namespace
