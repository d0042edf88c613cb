#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Platform/GIKit/Tests/Support/KitObjects.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Tools/DataWriter/GIDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>

// The stand-in's objects: the texture's chunked reader, the checks of every count and index, the journal and the
// injected failures.
namespace gikit_object_tests {
using namespace Enlighten;
using kit_objects::MakeObject;
using kit_objects::MemoryStream;

struct CoreParts
{
    RadSystemCoreHeader header{{1, 2, 3, 4}, 2, 1, 2, 2, 2, 1, {0, 0}};
    std::vector<OutputTexelRecord> texels{{{0, -1, -1, -1}, {1, 0, 0, 0}}, {{0, 1, -1, -1}, {0.5f, 0.5f, 0, 0}}};
    std::vector<FormFactorRecord> factors{{0, 1, 0.25f}};
    std::vector<float> sky{0.5f, 1.0f};
};

bool CoreIsValid(const CoreParts& parts)
{
    RadSystemCore* core = MakeObject<RadSystemCore>(
        parts.header, {gidata::Bytes(parts.texels), gidata::Bytes(parts.factors), gidata::Bytes(parts.sky)});
    const bool valid = ValidateRadSystemCore(*core);
    DeletePrecomputedObject(core);
    return valid;
}

TEST(GIKitObjects, ARadiosityCoreIsRefusedForEveryCountOrIndexOutsideItsArrays)
{
    EXPECT_TRUE(CoreIsValid(CoreParts()));
    const std::vector<std::pair<const char*, std::function<void(CoreParts&)>>> faults = {
        {"texel cluster past the count", [](CoreParts& p) { p.texels[1].cluster[1] = 2; }},
        {"texel cluster below -1", [](CoreParts& p) { p.texels[0].cluster[0] = -2; }},
        {"sender past the count", [](CoreParts& p) { p.factors[0].sender = 2; }},
        {"negative receiver", [](CoreParts& p) { p.factors[0].receiver = -1; }},
        {"more factors declared than stored", [](CoreParts& p) { p.header.formFactorCount = 2; }},
        {"fewer texels stored than the output", [](CoreParts& p) { p.texels.pop_back(); }},
        {"output wider than the kit's limit", [](CoreParts& p) { p.header.outputWidth = kMaxOutputSide + 1; }},
        {"negative cluster count", [](CoreParts& p) { p.header.clusterCount = -1; }},
        {"sky visibility above 1", [](CoreParts& p) { p.sky[1] = 1.5f; }},
        {"a weight that is not a number", [](CoreParts& p) { p.texels[0].weight[0] = std::nanf(""); }},
    };
    for (const auto& [name, fault] : faults) {
        CoreParts parts;
        fault(parts);
        EXPECT_FALSE(CoreIsValid(parts)) << name;
    }
}

TEST(GIKitObjects, WorkspaceQueriesAnswerOnlyForAValidWorkspace)
{
    const InputWorkspaceHeader header{2, 2, 2, 1};
    const std::vector<ClusterRecord> clusters{{{0, 0, 0}, {0, 1, 0}, 1}, {{1, 0, 0}, {0, 1, 0}, 1}};
    std::vector<AlbedoTexelRun> runs{{0, 2}, {2, 2}};
    const std::vector<DebugPointRecord> points{{{0.5f, 0, 0}, 1}};
    InputWorkspace* workspace =
        MakeObject<InputWorkspace>(header, {gidata::Bytes(clusters), gidata::Bytes(runs), gidata::Bytes(points)});
    InputWorkspaceDebugPoint point;
    EXPECT_EQ(GetNumberOfPointsInInputWorkspace(workspace), 1);
    ASSERT_TRUE(GetInputWorkspaceDebugPoint(workspace, &point, 0));
    EXPECT_EQ(point.position[0], 0.5f);
    EXPECT_EQ(point.cluster, 1);
    EXPECT_EQ(point.normal[1], 1.0f) << "its cluster's normal";
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(workspace, &point, 1));

    // The lit value is the point's cluster's entry of the input-lighting copy, which must be the workspace's.
    std::vector<uint8_t> memory(CalcInputLightingBufferSize(workspace));
    ASSERT_EQ(memory.size(), 16u + 2 * 12u);
    InputLightingBuffer* lighting = CreateInputLightingBuffer(workspace, memory.data());
    ASSERT_NE(lighting, nullptr);
    const float lit[6] = {0.1f, 0.2f, 0.3f, 0.7f, 0.8f, 0.9f};
    std::memcpy(GetClusterColours(lighting), lit, sizeof(lit));
    ASSERT_TRUE(GetInputWorkspaceLitDebugPoint(workspace, &point, 0, lighting));
    EXPECT_EQ(point.lit[0], 0.7f);
    EXPECT_EQ(point.lit[2], 0.9f);
    EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(workspace, &point, 1, lighting));
    lighting->m_ClusterCount = 3;
    EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(workspace, &point, 0, lighting)) << "another system's copy";
    EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(workspace, &point, 0, nullptr));
    const std::vector<float> shares{1.0f, 0.25f};
    EXPECT_TRUE(ValidateVisibilityData(shares.data(), 8, *workspace));
    EXPECT_FALSE(ValidateVisibilityData(shares.data(), 4, *workspace)) << "one share per cluster";
    DeletePrecomputedObject(workspace);

    runs[1] = {3, 2}; // past the 2 x 2 albedo texels
    workspace =
        MakeObject<InputWorkspace>(header, {gidata::Bytes(clusters), gidata::Bytes(runs), gidata::Bytes(points)});
    EXPECT_FALSE(ValidateInputWorkspace(*workspace));
    EXPECT_EQ(GetNumberOfPointsInInputWorkspace(workspace), 0);
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(workspace, &point, 0));
    EXPECT_EQ(CalcInputLightingBufferSize(workspace), 0u);
    DeletePrecomputedObject(workspace);
}

TEST(GIKitObjects, AProbeSetCoreRefusesASampleNamingAClusterPastItsCount)
{
    RadProbeSetCoreHeader header{};
    header.probeCount = 1;
    header.samplesPerProbe = 2;
    header.clusterCount = 3;
    std::vector<ProbeSampleRecord> samples{{{0, 1, 0}, 1, -1}, {{1, 0, 0}, 1, 2}};
    RadProbeSetCore* core = MakeObject<RadProbeSetCore>(header, {gidata::Bytes(samples)});
    EXPECT_TRUE(ValidateRadProbeSetCore(*core));
    DeletePrecomputedObject(core);
    samples[1].cluster = 3;
    core = MakeObject<RadProbeSetCore>(header, {gidata::Bytes(samples)});
    EXPECT_FALSE(ValidateRadProbeSetCore(*core));
    DeletePrecomputedObject(core);
    // Found by the fuzz target: probes without samples hold no bytes, yet each probe's result is allocated.
    header.probeCount = kMaxProbes + 1;
    header.samplesPerProbe = 0;
    core = MakeObject<RadProbeSetCore>(header, {""});
    EXPECT_FALSE(ValidateRadProbeSetCore(*core));
    DeletePrecomputedObject(core);
}

struct TextureCase
{
    const char* name;
    std::string bytes;
    bool loads;
    const char* message;
};

TEST(GIKitObjects, TheTextureReaderTakesOnlyAWholeRTEXForm)
{
    const std::vector<uint32_t> texels{1, 2, 3, 4, 5, 6};
    const std::string good = gidata::EncodeRGBXTexture(3, 2, texels);
    std::string otherType = good;
    otherType.replace(8, 4, "RTXE");
    std::string shortBody = good;
    shortBody.resize(good.size() - 4);
    std::string wrongSize = good;
    const int32_t height = 3;
    std::memcpy(wrongSize.data() + good.size() - texels.size() * 4 - 12, &height, 4);
    std::string lyingForm = good;
    const uint32_t formLength = 12;
    std::memcpy(lyingForm.data() + 4, &formLength, 4);
    const std::vector<TextureCase> cases = {
        {"whole", good, true, nullptr},
        {"unknown chunk", gidata::EncodeRGBXTexture(3, 2, texels, {{"ABCD", "xyz"}}), true, "Unknown block : ABCD\n"},
        {"other type", otherType, false, "Stream is not a GeoRGBXTexture object"},
        {"short body", shortBody, false, nullptr},
        {"size and texels disagree", wrongSize, false, nullptr},
        {"form shorter than its chunks", lyingForm, false, nullptr},
    };
    for (const TextureCase& c : cases) {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        ASSERT_NE(texture, nullptr);
        MemoryStream stream(c.bytes);
        ReportCapture capture;
        EXPECT_EQ(texture->Load(stream), c.loads) << c.name;
        if (c.message) {
            EXPECT_TRUE(capture.Contains(c.message)) << c.name << ": " << capture.Finish();
        }
        if (c.loads) {
            EXPECT_EQ(texture->GetWidth(), 3);
            ASSERT_EQ(texture->GetHeight(), 2);
            EXPECT_EQ(std::vector<uint32_t>(texture->GetTexels(), texture->GetTexels() + 6), texels) << c.name;
        } else {
            EXPECT_EQ(texture->GetTexels(), nullptr) << c.name;
        }
        texture->Release();
    }
}

TEST(GIKitObjects, InjectedFailuresAnswerTheNamedCallsAndTheJournalRecordsThem)
{
    ResetGIKitStandIn();
    const size_t liveBefore = CountLiveGIKitAllocations();
    FailGIKitCall("Geo::AnsiAllocator::Allocate");
    EXPECT_EQ(Geo::GeoRGBXTexture::Create(), nullptr);
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    ASSERT_NE(texture, nullptr) << "one failure only";
    EXPECT_EQ(CountLiveGIKitAllocations(), liveBefore + 1);
    texture->Release();
    EXPECT_EQ(CountLiveGIKitAllocations(), liveBefore);
    EXPECT_EQ(CountGIKitCalls("Geo::GeoRGBXTexture::Create"), 2u);
    EXPECT_EQ(CountGIKitCalls("Geo::AnsiAllocator::Allocate failed"), 1u);

    FailGIKitCall("Enlighten::ValidateRadSystemCore", -1);
    EXPECT_FALSE(CoreIsValid(CoreParts()));
    EXPECT_FALSE(CoreIsValid(CoreParts()));
    ResetGIKitStandIn();
    EXPECT_TRUE(CoreIsValid(CoreParts()));
    EXPECT_EQ(GetGIKitCallLog(), std::vector<std::string>{"Enlighten::ValidateRadSystemCore"});
}
} // namespace gikit_object_tests
