// The splash logo's stored form: the data writer's figure reads back as written, and damaged bytes are refused
// with their reason before anything is drawn from them.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Player/SplashLogo.h"
#include "Tools/DataWriter/SplashAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
void PutFloat(std::string& bytes, size_t index, float value)
{
    std::memcpy(&bytes[index * 4], &value, sizeof value);
}
} // namespace

TEST(SplashLogo, TheWrittenFigureReadsBackAndEndsAssembledAboutTheLogoCentre)
{
    const SplashLogo figure = MakeSplashLogoFigure();
    const std::string bytes = WriteSplashLogo(figure);
    ASSERT_EQ(bytes.size(), kSplashLogoBytes);
    SplashLogo read;
    std::string error;
    ASSERT_TRUE(ReadSplashLogo(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.keyframes, figure.keyframes);
    EXPECT_EQ(std::memcmp(read.triangles, figure.triangles, sizeof read.triangles), 0);
    // The last keyframe is the hexagon about (25, 80): every vertex within its radius of the centre, and the
    // first one scattered farther out.
    const float* last = read.keyframes.data() + size_t(kSplashKeyframeCount - 1) * kSplashKeyframeFloats;
    float firstFarthest = 0.0f;
    for (int vertex = 0; vertex < kSplashVertexCount; ++vertex) {
        const float* v = last + vertex * kSplashVertexFloats;
        EXPECT_LE(std::hypot(v[0] - 25.0f, v[1] - 80.0f), 170.5f) << vertex;
        const float* start = read.keyframes.data() + vertex * kSplashVertexFloats;
        firstFarthest = std::max(firstFarthest, std::hypot(start[0] - 25.0f, start[1] - 80.0f));
    }
    EXPECT_GT(firstFarthest, 300.0f);
    if (const char* folder = FuzzSeedFolder())
        WriteFuzzSeed(folder, "figure", bytes);
}

TEST(SplashLogo, DamagedBytesAreRefusedWithTheirReason)
{
    const std::string good = WriteSplashLogo(MakeSplashLogoFigure());
    const size_t indexBytes = kSplashLogoBytes - size_t(kSplashTriangleCount) * 6;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte short", good.substr(0, good.size() - 1), "holds 102983 bytes instead of 102984"});
    cases.push_back({"one byte more", good + '\0', "holds 102985 bytes instead of 102984"});
    cases.push_back({"empty", std::string(), "holds 0 bytes"});
    std::string nan = good;
    PutFloat(nan, 7, std::numeric_limits<float>::quiet_NaN());
    cases.push_back({"a NaN", nan, "float 7 is not a coordinate"});
    std::string far = good;
    PutFloat(far, 100, 1e6f);
    cases.push_back({"far away", far, "float 100 is not a coordinate"});
    std::string index = good;
    index[indexBytes + 2 * 5] = char(kSplashVertexCount);
    index[indexBytes + 2 * 5 + 1] = 0;
    cases.push_back({"an index past the vertices", index, "triangle 1 names vertex 84 of 84"});
    for (const Case& c : cases) {
        SplashLogo logo;
        std::string error;
        EXPECT_FALSE(ReadSplashLogo(c.bytes.data(), c.bytes.size(), logo, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(logo.keyframes.empty()) << c.what;
    }
}
