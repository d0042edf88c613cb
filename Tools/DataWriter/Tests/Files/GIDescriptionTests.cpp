#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/DataDescription.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The "gi" member: the scene's GI files with computed form factors, sky visibility and probe samples, and the
// descriptions it refuses.
namespace {
using GIDescription = SerializeTest;

const char* const kTwoFacingClusters = R"({ "objects": [], "gi": { "folder": "GI/Scene",
  "systems": [ { "hash": "0a0000000000000000000000000000ff", "guid": [1, 2, 3, 4], "outputSize": [2, 1],
    "clusters": [ { "position": [0, 0, 0], "normal": [0, 0, 1], "area": 2, "outputRect": [0, 0, 2, 1] },
                  { "position": [0, 0, 2], "normal": [0, 0, -1], "area": 1, "albedo": [1, 0, 0],
                    "visibility": 0.25, "outputRect": [1, 0, 1, 1] } ] } ],
  "probeSets": [ { "hash": "0b0000000000000000000000000000ff", "guid": [5, 6, 7, 8], "system": 0,
                   "positions": [[0, 0, 1]] } ] } })";

template <typename Record> const Record* BlockAt(const std::string& file, size_t headerBytes, int block)
{
    size_t offset = 8 + headerBytes;
    for (int i = 0; i < block; ++i) {
        int32_t length;
        std::memcpy(&length, file.data() + offset + 4, 4);
        offset += 8 + size_t(length);
    }
    return reinterpret_cast<const Record*>(file.data() + offset + 8);
}

TEST_F(GIDescription, TheMemberWritesEachSystemsAndProbeSetsFiles)
{
    std::vector<uint8_t> bytes;
    std::string error;
    DescribedResources resources;
    ASSERT_TRUE(WriteSerializedFileFromJson(kTwoFacingClusters, bytes, error, nullptr, &resources)) << error;
    std::map<std::string, std::string> files(resources.folderFiles.begin(), resources.folderFiles.end());
    const std::string system = "GI/Scene/0a/0a0000000000000000000000000000ff.";
    for (const char* tag : {"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm"})
        EXPECT_EQ(files.count(system + tag), 1u) << tag;
    const std::string probes = "GI/Scene/0b/0b0000000000000000000000000000ff.";
    ASSERT_EQ(files.count(probes + "rpc.sse"), 1u);
    EXPECT_EQ(files.size(), 8u);

    using namespace Enlighten;
    const std::string& core = files[system + "rsc.sse"];
    RadSystemCoreHeader header;
    std::memcpy(&header, core.data() + 8, sizeof(header));
    ASSERT_EQ(header.formFactorCount, 2);
    EXPECT_EQ(header.guid.D, 4u);
    // Facing each other 2 apart: F = A / (4 pi + A) for the receiver of each sender's area.
    const auto* factors = BlockAt<FormFactorRecord>(core, 48, 1);
    EXPECT_EQ(factors[0].receiver, 0);
    EXPECT_NEAR(factors[0].factor, 1 / (4 * 3.14159265f + 1), 1e-6f);
    EXPECT_NEAR(factors[1].factor, 2 / (4 * 3.14159265f + 2), 1e-6f);
    const auto* sky = BlockAt<float>(core, 48, 2);
    EXPECT_NEAR(sky[0], 1 - factors[0].factor, 1e-6f);
    const auto* texels = BlockAt<OutputTexelRecord>(core, 48, 0);
    EXPECT_EQ(texels[0].cluster[1], -1);
    EXPECT_EQ(texels[1].cluster[1], 1) << "both clusters light the second texel";
    EXPECT_EQ(texels[1].weight[0], 0.5f);

    const std::string& probeCore = files[probes + "rpc.sse"];
    RadProbeSetCoreHeader probeHeader;
    std::memcpy(&probeHeader, probeCore.data() + 8, sizeof(probeHeader));
    ASSERT_EQ(probeHeader.samplesPerProbe, 26);
    const auto* samples = BlockAt<ProbeSampleRecord>(probeCore, 128, 0);
    int seenBelow = 0, seenAbove = 0, sky26 = 0;
    for (int i = 0; i < 26; ++i) {
        seenBelow += samples[i].cluster == 0;
        seenAbove += samples[i].cluster == 1;
        sky26 += samples[i].cluster == -1;
        EXPECT_NEAR(samples[i].weight, 4 * 3.14159265f / 26, 1e-6f);
    }
    // The probe sits between the discs: straight down and up meet them, the rest sees the sky.
    EXPECT_EQ(seenBelow, 1);
    EXPECT_EQ(seenAbove, 1);
    EXPECT_EQ(sky26, 24);
}

TEST_F(GIDescription, BadMembersAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* json;
        const char* error;
    };
    const std::string system =
        R"("hash": "0a0000000000000000000000000000ff", "guid": [1, 2, 3, 4], "outputSize": [1, 1])";
    const std::string cluster =
        R"({ "position": [0, 0, 0], "normal": [0, 1, 0], "area": 1, "outputRect": [0, 0, 1, 1] })";
    const std::vector<std::pair<std::string, const char*>> cases = {
        {R"({ "folder": "../out", "systems": [] })", "gi.folder: expected a relative folder"},
        {R"({ "folder": "/tmp/x", "systems": [] })", "gi.folder: expected a relative folder"},
        {R"({ "folder": "GI", "systems": [], "extra": 1 })", "gi.unknown member \"extra\""},
        {R"({ "folder": "GI", "systems": [ { "hash": "0A", "guid": [1, 2, 3, 4] } ] })",
         "gi.systems[0].hash: expected 32 hexadecimal digits"},
        {R"({ "folder": "GI", "systems": [ { )" + system + R"(, "clusters": [] } ] })",
         "gi.systems[0].clusters: expected a list of 1 to 4096 clusters"},
        {R"({ "folder": "GI", "systems": [ { "hash": "0a0000000000000000000000000000ff", "guid": [1, 2, 3, 4],
           "outputSize": [0, 1], "clusters": [ )" +
             cluster + R"( ] } ] })",
         "gi.systems[0].outputSize: expected [width, height] of 1 to 4096"},
        {R"({ "folder": "GI", "systems": [ { )" + system +
             R"(, "clusters": [ { "position": [0, 0, 0], "normal": [0, 0, 0], "area": 1, "outputRect": [0, 0, 1, 1] } ] } ] })",
         "gi.systems[0].clusters[0].normal: expected a direction"},
        {R"({ "folder": "GI", "systems": [ { )" + system +
             R"(, "clusters": [ { "position": [0, 0, 0], "normal": [0, 1, 0], "area": 1, "visibility": 2, "outputRect": [0, 0, 1, 1] } ] } ] })",
         "gi.systems[0].clusters[0].visibility: expected a number from 0 to 1"},
        {R"({ "folder": "GI", "systems": [ { )" + system + R"(, "clusters": [ )" + cluster +
             R"( ] } ], "probeSets": [ { "hash": "0b0000000000000000000000000000ff", "guid": [5, 6, 7, 8], "system": 1, "positions": [] } ] })",
         "gi.probeSets[0].system: expected the index of a system of this folder"},
    };
    for (const auto& [gi, reason] : cases) {
        const std::string json = R"({ "objects": [], "gi": )" + gi + " }";
        std::vector<uint8_t> bytes{1};
        std::string error;
        DescribedResources resources;
        EXPECT_FALSE(WriteSerializedFileFromJson(json, bytes, error, nullptr, &resources)) << gi;
        EXPECT_EQ(error.substr(0, std::strlen(reason)), reason) << gi;
        EXPECT_TRUE(resources.folderFiles.empty());
        EXPECT_TRUE(bytes.empty());
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(WriteSerializedFileFromJson(kTwoFacingClusters, bytes, error)) << "no folder to write to";
    EXPECT_EQ(error, "gi.needs a file written to a folder");
}
} // namespace
