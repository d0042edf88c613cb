// The run rules of batching over plain entries: which neighbours join a static or a dynamic merge and what ends
// one, the size test and the extended channel mask.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Renderers/MeshBatching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kPositionNormal = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
constexpr uint32_t kWithUV = kPositionNormal | (1u << kShaderChannelTexCoord0);

struct GeometryRelease
{
    void operator()(MeshGeometryData* data) const { data->Release(); }
};
using Geometry = std::unique_ptr<MeshGeometryData, GeometryRelease>;

// A mesh of one sub-mesh: the vertices in the default layout of the channels, indices walking them in turn.
Geometry MakeGeometry(uint32_t vertices, uint32_t channels, uint32_t indexCount, int topology = kPrimitiveTriangles,
                      const VertexChannelFormats& formats = kDefaultChannelFormats)
{
    Geometry geometry(MeshGeometryData::Create(kMemVertexData));
    EXPECT_TRUE(geometry->vertexData.Resize(vertices, channels, 0, kDefaultStreamsLayout, formats));
    std::vector<uint16_t> indices(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = static_cast<uint16_t>(i % vertices);
    geometry->indexBuffer.resize_initialized(indexCount * sizeof(uint16_t));
    if (indexCount)
        std::memcpy(geometry->indexBuffer.data(), indices.data(), geometry->indexBuffer.size());
    SubMesh subMesh;
    subMesh.topology = topology;
    subMesh.indexCount = indexCount;
    subMesh.vertexCount = vertices;
    geometry->subMeshes.push_back(subMesh);
    return geometry;
}

const Matrix4x4f& IdentityMatrix()
{
    static const Matrix4x4f identity = [] {
        Matrix4x4f matrix;
        matrix.SetIdentity();
        return matrix;
    }();
    return identity;
}

// Stands for the mesh's device index buffer; only compared.
const GfxBuffer* const kIndexBuffer = reinterpret_cast<const GfxBuffer*>(&IdentityMatrix());

MeshBatchEntry EntryOf(const MeshGeometryData& geometry)
{
    MeshBatchEntry entry;
    entry.worldMatrix = &IdentityMatrix();
    entry.geometry = &geometry;
    entry.indexBuffer = kIndexBuffer;
    entry.channelMask = geometry.vertexData.GetChannelMask();
    entry.subMesh = 0;
    entry.drawable = true;
    return entry;
}

size_t DynamicRunLength(const std::vector<MeshBatchEntry>& entries, uint32_t passChannels)
{
    uint32_t vertices = 0, indices = 0;
    return FindDynamicRun(entries.data(), 0, entries.size(), ExtendBatchChannelMask(passChannels), vertices, indices);
}

TEST(MeshBatching, TheExtendedMaskFillsTheColourAndCoordinateBlock)
{
    const uint32_t colourAndThirdSet = (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord2);
    EXPECT_EQ(ExtendBatchChannelMask(kPositionNormal | colourAndThirdSet),
              kPositionNormal | colourAndThirdSet | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1));
    EXPECT_EQ(ExtendBatchChannelMask(kWithUV), kWithUV);
    EXPECT_EQ(ExtendBatchChannelMask(kPositionNormal | (1u << kShaderChannelTangent)),
              kPositionNormal | (1u << kShaderChannelTangent));
}

TEST(MeshBatching, TheSizeTestCountsVerticesAndReadChannels)
{
    const Geometry mesh = MakeGeometry(300, kWithUV, 3);
    EXPECT_TRUE(IsDynamicBatchable(kWithUV, 300, *mesh)) << "300 x 3 channels = 900";
    EXPECT_FALSE(IsDynamicBatchable(kWithUV | (1u << kShaderChannelTexCoord1), 300, *mesh)) << "1200";
    EXPECT_FALSE(IsDynamicBatchable(1u, 301, *mesh)) << "more than 300 vertices";
    const Geometry noIndices = MakeGeometry(4, kWithUV, 0);
    EXPECT_FALSE(IsDynamicBatchable(kWithUV, 4, *noIndices));
}

TEST(MeshBatching, DefaultsAreWrittenForReadChannelsTheDeviceDefaultsAndTheMeshesLack)
{
    const uint32_t glDefaults =
        (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);
    const uint32_t read = kWithUV | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);
    const uint32_t defaulted = GetDefaultedBatchChannels(read, glDefaults, 1u | (1u << kShaderChannelTexCoord0));
    EXPECT_EQ(GetBatchKernelFlags(defaulted),
              uint32_t(kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTangent));
    // A device that also defaults the first coordinates (Direct3D 11 and 12) gets them too.
    const uint32_t allDefaults = glDefaults | (1u << kShaderChannelTexCoord0);
    EXPECT_EQ(GetBatchKernelFlags(GetDefaultedBatchChannels(read, allDefaults, 1u)), kBatchDefaultFlags);
    EXPECT_EQ(GetBatchKernelFlags(GetDefaultedBatchChannels(read, allDefaults, 1u | (1u << kShaderChannelColor))),
              kBatchDefaultNormal | kBatchDefaultTexCoord0 | kBatchDefaultTangent);
}

// The second of three equal small meshes changed one way: does it (and so the third) join the head's run?
struct JoinCase
{
    const char* what;
    std::function<void(MeshBatchEntry&, Geometry&)> change;
    size_t runLength;
};

TEST(MeshBatching, WhatJoinsADynamicRunAndWhatEndsIt)
{
    const Geometry cube = MakeGeometry(24, kPositionNormal, 36);
    VertexChannelFormats halfCoordinates = kDefaultChannelFormats;
    halfCoordinates.channels[kShaderChannelTexCoord0] = {kChannelFormatHalf, 2};
    const std::vector<JoinCase> cases = {
        {"equal meshes", [](MeshBatchEntry&, Geometry&) {}, 3},
        {"mirrored", [](MeshBatchEntry& e, Geometry&) { e.transformType = 4; }, 1},
        {"non-uniform scale joins", [](MeshBatchEntry& e, Geometry&) { e.transformType = 2; }, 3},
        {"statically batched", [](MeshBatchEntry& e, Geometry&) { e.staticKey = 77; }, 1},
        {"additional streams", [](MeshBatchEntry& e, Geometry&) { e.hasAdditionalStreams = true; }, 1},
        {"not drawable", [](MeshBatchEntry& e, Geometry&) { e.drawable = false; }, 1},
        {"no index buffer", [](MeshBatchEntry& e, Geometry&) { e.indexBuffer = nullptr; }, 1},
        {"too many vertices",
         [](MeshBatchEntry& e, Geometry& g) {
             g = MakeGeometry(301, kPositionNormal, 36);
             e = EntryOf(*g);
         },
         1},
        {"another topology",
         [](MeshBatchEntry& e, Geometry& g) {
             g = MakeGeometry(24, kPositionNormal, 36, kPrimitiveLines);
             e = EntryOf(*g);
         },
         1},
        {"a channel the pass does not read joins",
         [](MeshBatchEntry& e, Geometry& g) {
             g = MakeGeometry(24, kWithUV, 36);
             e = EntryOf(*g);
         },
         3},
        {"a read channel missing",
         [](MeshBatchEntry& e, Geometry& g) {
             g = MakeGeometry(24, 1u << kShaderChannelVertex, 36);
             e = EntryOf(*g);
         },
         1},
        {"indices outside the sub-mesh", [](MeshBatchEntry&, Geometry& g) { g->subMeshes[0].vertexCount = 12; }, 1},
        {"channels past the vertex data", [](MeshBatchEntry&, Geometry& g) { g->vertexData.ReleaseData(); }, 1},
    };
    for (const JoinCase& test : cases) {
        Geometry second = MakeGeometry(24, kPositionNormal, 36);
        std::vector<MeshBatchEntry> entries = {EntryOf(*cube), EntryOf(*second), EntryOf(*cube)};
        test.change(entries[1], second);
        const size_t length = DynamicRunLength(entries, kPositionNormal);
        EXPECT_EQ(length, test.runLength) << test.what;
    }

    // Formats of the block must match the head's: half coordinates after float ones end the run.
    const Geometry floatUV = MakeGeometry(24, kWithUV, 36);
    const Geometry halfUV = MakeGeometry(24, kWithUV, 36, kPrimitiveTriangles, halfCoordinates);
    EXPECT_FALSE(SameBlockFormats(kWithUV, floatUV->vertexData.GetChannelFormats(), halfUV->vertexData));
    EXPECT_EQ(DynamicRunLength({EntryOf(*floatUV), EntryOf(*halfUV)}, kWithUV), 1u);
    EXPECT_EQ(DynamicRunLength({EntryOf(*halfUV), EntryOf(*halfUV)}, kWithUV), 2u);
}

TEST(MeshBatching, HeadsThatCannotMergeAreDrawnAlone)
{
    const Geometry cube = MakeGeometry(24, kPositionNormal, 36);
    const Geometry strip = MakeGeometry(24, kPositionNormal, 36, kPrimitiveLineStrip);
    std::vector<MeshBatchEntry> mirrored = {EntryOf(*cube), EntryOf(*cube)};
    mirrored[0].transformType = 4;
    EXPECT_EQ(DynamicRunLength(mirrored, kPositionNormal), 1u);
    EXPECT_EQ(DynamicRunLength({EntryOf(*strip), EntryOf(*strip)}, kPositionNormal), 1u) << "line strips";
    const Geometry big = MakeGeometry(300, kPositionNormal, 32001);
    EXPECT_EQ(DynamicRunLength({EntryOf(*big), EntryOf(*cube)}, kPositionNormal), 1u) << "32000 indices or more";
}

TEST(MeshBatching, RunsStopBeforeTheVertexAndIndexCaps)
{
    // 36 indices each: 888 fit in 32000.
    const Geometry cube = MakeGeometry(24, kPositionNormal, 36);
    EXPECT_EQ(DynamicRunLength(std::vector<MeshBatchEntry>(900, EntryOf(*cube)), kPositionNormal), 888u);
    // 300 vertices each with few indices: 218 fit in 65535.
    const Geometry wide = MakeGeometry(300, kPositionNormal, 3);
    uint32_t vertices = 0, indices = 0;
    const std::vector<MeshBatchEntry> entries(300, EntryOf(*wide));
    EXPECT_EQ(FindDynamicRun(entries.data(), 0, entries.size(), kPositionNormal, vertices, indices), 218u);
    EXPECT_EQ(vertices, 218u * 300u);
    EXPECT_EQ(indices, 218u * 3u);
    // Strips count three joining indices each.
    const Geometry strip = MakeGeometry(24, kPositionNormal, 29, kPrimitiveTriangleStrip);
    const std::vector<MeshBatchEntry> strips(1200, EntryOf(*strip));
    EXPECT_EQ(FindDynamicRun(strips.data(), 0, strips.size(), kPositionNormal, vertices, indices), 1000u);
}

TEST(MeshBatching, StaticRunsShareTheKeyAndTheIndexBufferUpToTheIndexCap)
{
    const Geometry combined = MakeGeometry(24, kPositionNormal, 36);
    MeshBatchEntry head = EntryOf(*combined);
    head.staticKey = 5;
    MeshBatchEntry otherKey = head;
    otherKey.staticKey = 6;
    MeshBatchEntry otherBuffer = head;
    otherBuffer.indexBuffer = nullptr;
    const std::vector<MeshBatchEntry> entries = {head, head, otherKey, head};
    EXPECT_EQ(FindStaticRun(entries.data(), 0, entries.size(), kPositionNormal), 2u);
    const std::vector<MeshBatchEntry> split = {head, otherBuffer};
    EXPECT_EQ(FindStaticRun(split.data(), 0, split.size(), kPositionNormal), 1u);
    const std::vector<MeshBatchEntry> many(1000, head);
    EXPECT_EQ(FindStaticRun(many.data(), 0, many.size(), kPositionNormal), 888u);
}
} // namespace
