// Light probes through the real program: the sample's crate logs the probes' constant term where it lands, which
// the test works out on its own from the probes the sample describes (positions, L0 colours), their real-time part
// (the plain GI steps over the sample's files) and the landing height the crate logs. A cell naming probe 90 of 4 and neighbour 77 blends nothing and the run goes on.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"
#include "Runtime/Player/Tests/Program/SampleGIReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {
struct Vec
{
    double x, y, z;
};
Vec Minus(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Det(Vec a, Vec b, Vec c)
{
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

rapidjson::Value& ProbesFields(rapidjson::Document& shared)
{
    return FieldsOf(shared, kCourtyardProbes);
}

// The probe line the crate should write when it rests at (0, height, 0): barycentric weights of the one cell by
// Cramer's rule, then the L0 colours plus their real-time terms blended.
std::string ExpectedProbeLine(rapidjson::Document& shared, double height,
                              const std::vector<std::array<float, 3>>& realtime)
{
    rapidjson::Value& fields = ProbesFields(shared);
    Vec corners[4];
    for (int i = 0; i < 4; ++i) {
        const rapidjson::Value& p = fields["m_Data"]["m_Positions"][i];
        corners[i] = {p["x"].GetDouble(), p["y"].GetDouble(), p["z"].GetDouble()};
    }
    const Vec point{0.0, height, 0.0};
    const Vec a = Minus(corners[0], corners[3]), b = Minus(corners[1], corners[3]), c = Minus(corners[2], corners[3]);
    const Vec d = Minus(point, corners[3]);
    const double det = Det(a, b, c);
    double weights[4] = {Det(d, b, c) / det, Det(a, d, c) / det, Det(a, b, d) / det, 0.0};
    weights[3] = 1.0 - weights[0] - weights[1] - weights[2];
    std::string line = "Light probes 4 in 1 cell: ambient where the crate lands (";
    const char* const l0[3] = {"sh[ 0]", "sh[ 9]", "sh[18]"};
    for (int channel = 0; channel < 3; ++channel) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
            sum += weights[i] * (fields["m_BakedCoefficients"][i][l0[channel]].GetDouble() +
                                 double(realtime[size_t(i)][size_t(channel)]));
        line += ScriptHundredths(sum) + (channel < 2 ? ", " : ")");
    }
    return line;
}

double LandingHeight(const std::string& output)
{
    const std::string landed = "Crate landed at height ";
    const auto at = output.find(landed);
    return at == std::string::npos ? std::nan("") : std::stod(output.substr(at + landed.size()));
}
} // namespace

class PlayerLightProbeTest : public PlayerSceneTest
{
};

TEST_F(PlayerLightProbeTest, CrateLogsTheBlendOfTheSampleProbesWhereItLands)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const double height = LandingHeight(result.output);
    ASSERT_FALSE(std::isnan(height)) << result.output;
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(shared.HasParseError());
    // The sample's probes see only the sky (its GI clusters lie far below them): every solved step gives them the
    // same real-time terms.
    const std::vector<std::array<float, 3>> realtime = SamplePlainProbeTerms(m_Folder, 1);
    ASSERT_EQ(realtime.size(), 4u);
    const std::string expected = ExpectedProbeLine(shared, height, realtime);
    EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
}

TEST_F(PlayerLightProbeTest, CellNamingAMissingProbeAndNeighbourBlendsNothingAndTheRunGoesOn)
{
    CopySampleData();
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(shared.HasParseError());
    rapidjson::Value& cell = ProbesFields(shared)["m_Data"]["m_Tetrahedralization"]["m_Tetrahedra"][0];
    cell["indices[0]"].SetInt(90);
    cell["neighbors[0]"].SetInt(77);
    WriteDataFile("sharedassets0.assets", shared);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("Light probes 4 in 1 cell: ambient where the crate lands (0.00, 0.00, 0.00)"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
}
