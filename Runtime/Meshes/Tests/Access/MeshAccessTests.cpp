#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <cmath>

using MeshAccessTests = MeshTest;

namespace {
std::vector<uint8_t> ColorBytes(const Mesh& mesh, uint32_t vertex)
{
    uint32_t stride = 0;
    const uint8_t* bytes = mesh.GetVertexData().GetChannelData(kShaderChannelColor, vertex, stride);
    return std::vector<uint8_t>(bytes, bytes + 4);
}

void SetColorBytes(Mesh& mesh, const std::vector<std::vector<uint8_t>>& colors)
{
    ASSERT_TRUE(mesh.GetVertexData().Resize(static_cast<uint32_t>(colors.size()), 0x05, 0, kDefaultStreamsLayout,
                                            kDefaultChannelFormats));
    for (size_t vertex = 0; vertex < colors.size(); ++vertex) {
        uint32_t stride = 0;
        std::memcpy(mesh.GetVertexData().GetChannelData(kShaderChannelColor, uint32_t(vertex), stride),
                    colors[vertex].data(), 4);
    }
}
} // namespace

TEST_F(MeshAccessTests, PrimitiveCountsFollowEachTopology)
{
    Mesh* mesh = NewMesh();
    const std::pair<int, uint32_t> subMeshes[] = {
        {kPrimitiveTriangles, 6},
        {kPrimitiveTriangleStrip, 6},
        {kPrimitiveQuads, 8},
        {kPrimitiveLines, 6},
        {kPrimitiveLineStrip, 4},
        {kPrimitivePoints, 5},
        {9, 12},
        {kPrimitiveTriangleStrip, 0}, // unknown topology, an empty strip
    };
    SubMeshArray& records = mesh->GetSharedData().subMeshes;
    records.clear();
    for (const auto& [topology, count] : subMeshes) {
        SubMesh subMesh;
        subMesh.topology = topology;
        subMesh.indexCount = count;
        records.push_back(subMesh);
    }
    EXPECT_EQ(mesh->GetPrimitiveCount(), 2 + 4 + 4 + 3 + 3 + 5);
}

TEST_F(MeshAccessTests, IndexRangesAndSubMeshIndexData)
{
    const uint16_t indices[] = {5, 2, 9};
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    ComputeIndexRange(indices, 3, minimum, maximum);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 9);
    ComputeIndexRange(indices, 0, minimum, maximum);
    EXPECT_EQ(minimum, 65535);
    EXPECT_EQ(maximum, 0);

    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr); // no index buffer
    SetIndices(*mesh, {0, 1, 2, 2, 1, 0});
    EXPECT_EQ(mesh->GetSubMeshIndexData(0)[2], 2);
    SubMesh& subMesh = mesh->GetSharedData().subMeshes[0];
    subMesh.firstByte = 12;
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr); // at the end of the buffer
    subMesh.firstByte = 10;
    EXPECT_EQ(mesh->GetSubMeshIndexCount(0), 1u); // the stored count reaches past the buffer
    EXPECT_EQ(mesh->GetSubMeshIndexData(1), nullptr);
}

TEST_F(MeshAccessTests, AccessorsNeedTheExpectedFormatAndData)
{
    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetVertexBegin(), mesh->GetVertexEnd());
    EXPECT_EQ(mesh->GetVertexBegin().GetStride(), 0u); // missing channel

    // Half positions have no accessor, but GetVertices converts them.
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kShaderChannelVertex] = {kChannelFormatHalf, 4};
    ASSERT_TRUE(mesh->GetVertexData().Resize(2, 0x09, 0, kDefaultStreamsLayout, formats));
    uint32_t stride = 0;
    uint8_t* half = mesh->GetVertexData().GetChannelData(kShaderChannelVertex, 1, stride);
    const uint16_t values[] = {FloatToHalf(1.5f), FloatToHalf(-2.0f), FloatToHalf(0.25f), FloatToHalf(1.0f)};
    std::memcpy(half, values, sizeof(values));
    EXPECT_EQ(mesh->GetVertexBegin(), mesh->GetVertexEnd());
    EXPECT_EQ(mesh->GetVertexBegin().GetPointer(), nullptr);
    std::vector<Vector3f> positions(2, Vector3f(9, 9, 9));
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions[0], Vector3f(0, 0, 0));
    EXPECT_EQ(positions[1], Vector3f(1.5f, -2.0f, 0.25f));

    // Texture coordinates by set; UVs of a wider dimension read 0 past the stored two.
    EXPECT_NE(mesh->GetUVAccessor(0).GetPointer(), nullptr);
    EXPECT_EQ(mesh->GetUVAccessor(1).GetPointer(), nullptr);
    EXPECT_EQ(mesh->GetUVAccessor(4).GetPointer(), nullptr);
    (mesh->GetUVAccessor(0) + 1).Set(Vector2f(0.5f, 0.75f));
    std::vector<float> uvs(6, -1.0f);
    mesh->GetUVs(0, uvs.data(), 3);
    EXPECT_EQ(uvs, (std::vector<float>{0, 0, 0, 0.5f, 0.75f, 0}));

    // Vertices freed after upload: the accessor has the right format but no data.
    ASSERT_TRUE(mesh->GetVertexData().Resize(0, 0, 0, kDefaultStreamsLayout, formats));
    EXPECT_EQ(mesh->GetUVAccessor(0).GetStride(), 1u);
}

TEST_F(MeshAccessTests, ColoursReadAsRGBAWhateverOrderTheMeshHolds)
{
    Mesh* mesh = NewMesh();
    SetColorBytes(*mesh, {{0xFF, 0x80, 0x00, 0xFF}, {0x10, 0x20, 0x30, 0x40}});
    std::vector<Vector4f> floats(2);
    mesh->GetColors(floats.data());
    EXPECT_EQ(floats[0].x, 1.0f);
    EXPECT_NEAR(floats[0].y, 0.50196f, 1e-5f);
    EXPECT_EQ(floats[0].z, 0.0f);
    EXPECT_EQ(floats[0].w, 1.0f);

    GpuCaps caps;
    caps.needsBGRAVertexColors = true;
    RecordingGfxDevice device(&caps);
    mesh->SwizzleColorsForDevice(true);
    mesh->SwizzleColorsForDevice(true); // already in the device's order
    EXPECT_EQ(ColorBytes(*mesh, 0), (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0xFF}));
    EXPECT_TRUE(mesh->GetChangeFlags() & kMeshColorsSwizzled);

    std::vector<PackedColor32> colors(2);
    mesh->GetColors32(colors.data());
    EXPECT_EQ(colors[1], PackedColor32(0x10, 0x20, 0x30, 0x40));
    mesh->GetColors(floats.data());
    EXPECT_EQ(floats[0].x, 1.0f);
    EXPECT_EQ(floats[0].z, 0.0f);

    mesh->UnswizzleColors(true);
    EXPECT_EQ(ColorBytes(*mesh, 0), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0xFF}));
    EXPECT_FALSE(mesh->GetChangeFlags() & kMeshColorsSwizzled);
}

TEST_F(MeshAccessTests, ColoursInAnotherFormatConvertAndClearTheSwizzleBit)
{
    Mesh* mesh = NewMesh();
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};
    ASSERT_TRUE(mesh->GetVertexData().Resize(1, 0x04, 0, kDefaultStreamsLayout, formats));
    const float color[] = {1.0f, 0.5f, 0.0f, 0.25f};
    uint32_t stride = 0;
    std::memcpy(mesh->GetVertexData().GetChannelData(kShaderChannelColor, 0, stride), color, sizeof(color));
    mesh->SetChangeFlags(kMeshColorsSwizzled);
    mesh->SwizzleColorsForDevice(true);
    EXPECT_EQ(mesh->GetChangeFlags(), 0u);
    PackedColor32 packed;
    mesh->GetColors32(&packed);
    EXPECT_EQ(packed, PackedColor32(255, 128, 0, 64));
}

TEST_F(MeshAccessTests, StreamsLayoutAndChannelRemoval)
{
    Mesh* mesh = NewMesh();
    ASSERT_TRUE(mesh->GetVertexData().Resize(2, 0x8F, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
    // A plain mesh keeps its other streams and puts everything else in stream 0.
    EXPECT_EQ(mesh->GetStreamsLayout().channelMasks[0], 0xF3u);
    EXPECT_EQ(mesh->GetStreamsLayout().channelMasks[1], 0x0Cu);
    mesh->GetSharedData().skin.resize_initialized(2);
    EXPECT_EQ(mesh->GetStreamsLayout().channelMasks[1], kSkinnedStreamsLayout.channelMasks[1]);

    mesh->RemoveVertexChannel(kShaderChannelColor);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 0x8Bu);
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).stride, 8);
}

TEST_F(MeshAccessTests, SubMeshBoundsCoverTheIndexedPositions)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {2, 4, -2}, {-2, 0, 6}, {100, 100, 100}});
    mesh->RecalculateSubMeshBounds(0);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0, 0, 0)); // no indices

    SetIndices(*mesh, {0, 1, 2, 7}); // index 7 lies beyond the vertices and adds nothing
    TestBoundsListener listener;
    mesh->AddBoundsListener(listener);
    mesh->UpdateSubMeshBounds(0);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Center, Vector3f(0, 2, 2));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(2, 2, 4));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"bounds"}));

    // Game data may start a range at an odd byte: indices 1 and 2 from byte 1.
    dynamic_array<uint8_t>& bytes = mesh->GetSharedData().indexBuffer;
    const uint8_t odd[] = {0xFF, 1, 0, 2, 0, 0};
    bytes.assign(odd, odd + sizeof(odd));
    SubMesh& subMesh = mesh->GetSharedData().subMeshes[0];
    subMesh.firstByte = 1;
    subMesh.indexCount = 2;
    mesh->RecalculateSubMeshBounds(0);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Center, Vector3f(0, 2, 2));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(2, 2, 4));
}

TEST_F(MeshAccessTests, BoneIndicesOutsideTheBindPosesGiveNoBoneBounds)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{1, 0, 0}, {0, 2, 0}});
    MeshGeometryData& geometry = mesh->GetSharedData();
    geometry.bindPoses.resize_initialized(3);
    for (Matrix4x4f& pose : geometry.bindPoses)
        pose.SetIdentity();
    geometry.skin.resize_initialized(2);
    geometry.skin[0] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    geometry.skin[1] = {{0.5f, 0.5f, 0, 0}, {1, 3, 0, 0}};
    {
        ReportCapture capture;
        EXPECT_TRUE(mesh->GetBoneBounds().empty());
        EXPECT_TRUE(capture.Contains("Bone influences index is not within the number of bones."));
    }
    EXPECT_TRUE(mesh->CheckBoneIndices(4)); // the cached largest index is 3

    Mesh* negative = NewMesh();
    negative->GetSharedData().skin.resize_initialized(1);
    negative->GetSharedData().skin[0] = {{1, 0, 0, 0}, {-1, 0, 0, 0}};
    for (int boneCount : {1, 100})
        EXPECT_FALSE(negative->CheckBoneIndices(boneCount));

    Mesh* unskinned = NewMesh();
    EXPECT_FALSE(unskinned->CheckBoneIndices(0));
    EXPECT_TRUE(unskinned->CheckBoneIndices(1));
}

TEST_F(MeshAccessTests, BoneBoundsIncludeBlendShapeExtremes)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{1, 0, 0}, {0, 2, 0}});
    MeshGeometryData& geometry = mesh->GetSharedData();
    geometry.bindPoses.resize_initialized(2);
    geometry.bindPoses[0].SetIdentity();
    geometry.bindPoses[1].SetIdentity();
    geometry.bindPoses[1].Get(0, 3) = 10; // moves x by 10
    geometry.skin.resize_initialized(2);
    geometry.skin[0] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    geometry.skin[1] = {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};

    const dynamic_array<MinMaxBounds>& plain = mesh->GetBoneBounds();
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(plain[0].m_Max, Vector3f(1, 2, 0));
    EXPECT_EQ(plain[1].m_Min, Vector3f(10, 2, 0));

    BlendShapeVertex moved;
    moved.vertex = Vector3f(1, 0, 0);
    moved.index = 0;
    mesh->GetBlendShapeData().vertices.push_back(moved);
    mesh->SetChannelsDirty(1u << kShaderChannelVertex, false); // drops the cache
    const dynamic_array<MinMaxBounds>& blended = mesh->GetBoneBounds();
    EXPECT_EQ(blended[0].m_Max, Vector3f(2, 2, 0));
}

TEST(MeshNormalTests, AreaWeightedNormalsTiltTowardsTheLargerTriangle)
{
    // Two triangles share the edge (0,0,0)-(1,0,0): one of area 1 in the xy plane, one of area 2 in the xz plane.
    std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, -4}, {5, 5, 5}};
    const uint32_t triangles[] = {0, 1, 2, 0, 1, 3};
    std::vector<Vector3f> normals(5, Vector3f(7, 7, 7));
    RecalculateNormalsKernel(StrideIterator<Vector3f>(positions.data(), sizeof(Vector3f)), triangles, 2, 5,
                             StrideIterator<Vector3f>(normals.data(), sizeof(Vector3f)));
    EXPECT_EQ(normals[2], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[3], Vector3f(0, 1, 0));
    // The shared vertices: (0, 4, 2) normalised, nearer the larger triangle's +y.
    EXPECT_NEAR(normals[0].y, 4 / std::sqrt(20.0f), 1e-6f);
    EXPECT_NEAR(normals[0].z, 2 / std::sqrt(20.0f), 1e-6f);
    EXPECT_GT(normals[1].y, normals[1].z);
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0)); // used by no triangle
}

TEST(MeshNormalTests, TransformedNormalsAreRenormalisedAndTangentsKeepW)
{
    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    std::vector<Vector3f> normals = {{0, 3, 0}, {0.000001f, 0, 0}};
    std::vector<Vector3f> out(2);
    TransformNormals(scale, StrideIterator<Vector3f>(normals.data(), 12),
                     StrideIterator<Vector3f>(normals.data() + 2, 12), StrideIterator<Vector3f>(out.data(), 12));
    EXPECT_EQ(out[0], Vector3f(0, 1, 0));
    EXPECT_EQ(out[1], Vector3f(0, 0, 0));

    std::vector<Vector4f> tangents = {{4, 0, 0, -1}};
    TransformTangents(scale, StrideIterator<Vector4f>(tangents.data(), 16),
                      StrideIterator<Vector4f>(tangents.data() + 1, 16), StrideIterator<Vector4f>(tangents.data(), 16));
    EXPECT_EQ(tangents[0].x, 1.0f);
    EXPECT_EQ(tangents[0].w, -1.0f);
    EXPECT_EQ(InvSqrtOrZero(0.0f), 0.0f);
    EXPECT_EQ(InvSqrtOrZero(4.0f), 0.5f);
}
