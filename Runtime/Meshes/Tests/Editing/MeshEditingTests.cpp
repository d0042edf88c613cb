#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {
const std::vector<Vector3f> kQuad = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, -2}};

// The messages of the reports in captured output (each printed with its file and line after it).
std::vector<std::string> Reported(const std::string& text)
{
    std::vector<std::string> messages;
    size_t at = 0;
    for (size_t end = text.find("\n \n(Filename:", at); end != std::string::npos;
         end = text.find("\n \n(Filename:", at)) {
        messages.push_back(text.substr(at, end - at));
        const size_t next = text.find(")\n\n", end);
        at = next == std::string::npos ? text.size() : next + 3;
    }
    if (at < text.size())
        messages.push_back(text.substr(at));
    return messages;
}

class MeshEditingTests : public MeshTest
{
protected:
    // A mesh with the quad's positions set through the setter, watched by a user and a bounds listener.
    Mesh* QuadMesh()
    {
        Mesh* mesh = NewMesh();
        mesh->SetVertices(kQuad.data(), kQuad.size());
        m_User = Produce<TestMeshUser>();
        mesh->AddObjectUser(m_User->meshNode);
        if (m_Listener.boundsNode.IsLinked())
            m_Listener.boundsNode.Unlink();
        m_Listener.log.clear();
        mesh->AddBoundsListener(m_Listener);
        return mesh;
    }

    static std::vector<float> UVs(const Mesh& mesh, int set, int dimension)
    {
        std::vector<float> values(mesh.GetVertexCount() * size_t(dimension));
        mesh.GetUVs(set, values.data(), dimension);
        return values;
    }

    TestMeshUser* m_User = nullptr;
    TestBoundsListener m_Listener;
};

const std::vector<Vector2f> kQuadUVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
} // namespace

TEST_F(MeshEditingTests, SettingVerticesResizesKeepsOtherChannelsAndBoundsFollowOnlyACountChange)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    SetPositions(*mesh, triangle, kDefaultChannelFormats, 1u << kShaderChannelNormal);
    StrideIterator<Vector3f> normal = mesh->GetNormalBegin();
    for (int i = 0; i < 3; ++i, ++normal)
        normal.Set(Vector3f(0, 0, float(i + 1)));
    mesh->AddBoundsListener(m_Listener);

    const std::vector<Vector3f> grown = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 2, 0}, {-2, 0, 6}};
    mesh->SetVertices(grown.data(), grown.size());
    ASSERT_EQ(mesh->GetVertexCount(), 5u);
    std::vector<Vector3f> positions(5);
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions, grown);
    const StrideIterator<Vector3f> normals = mesh->GetNormalBegin();
    EXPECT_EQ(normals[0], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[1], Vector3f(0, 0, 2));
    EXPECT_EQ(normals[2], Vector3f(0, 0, 3));
    EXPECT_EQ(normals[3], Vector3f(0, 0, 0)); // new vertices get the channel defaults
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(-2, 0, 0));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(4, 2, 6));
    EXPECT_EQ(m_Listener.log, std::vector<std::string>{"bounds"});
    EXPECT_TRUE(mesh->GetChangeFlags() & kMeshVerticesDirty);

    // The same count moves the positions but leaves the bounds and their listeners alone.
    const std::vector<Vector3f> moved(5, Vector3f(9, 9, 9));
    mesh->SetVertices(moved.data(), moved.size());
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions, moved);
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(4, 2, 6));
    EXPECT_EQ(m_Listener.log.size(), 1u);
}

TEST_F(MeshEditingTests, VertexCountsBeyondSixteenBitIndicesOrBelowUsedIndicesAreRefused)
{
    Mesh* mesh = QuadMesh();
    // The counts the message promises, not the constant behind them.
    std::vector<Vector3f> many(65536, Vector3f(1, 2, 3));
    {
        ReportCapture capture;
        mesh->SetVertices(many.data(), many.size());
        EXPECT_TRUE(capture.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    }
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    mesh->SetVertices(many.data(), 65535);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);

    mesh->SetVertices(kQuad.data(), kQuad.size());
    const int32_t triangle[] = {0, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    {
        ReportCapture capture;
        mesh->SetVertices(kQuad.data(), 3);
        EXPECT_TRUE(capture.Contains("Mesh.vertices is too small. The supplied vertex array has less vertices than "
                                     "are referenced by the triangles array."));
    }
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    mesh->SetIndices(nullptr, 0, 0, kPrimitiveTriangles);
    mesh->SetVertices(kQuad.data(), 3);
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
}

TEST_F(MeshEditingTests, PerVertexArraysOfAnotherLengthAreRefusedByNameAndChangeNothing)
{
    struct Case
    {
        const char* name;
        void (*set)(Mesh&, size_t count);
    };
    static const PackedColor32 kColors[5] = {};
    static const float kFloats[5 * 4] = {};
    static const Vector3f kNormals[5] = {};
    static const Vector4f kTangents[5] = {};
    static const ColorRGBAf kFloatColors[5] = {};
    const Case cases[] = {
        {"uv", [](Mesh& mesh, size_t count) { mesh.SetUVs(0, kFloats, 2, count); }},
        {"uv2", [](Mesh& mesh, size_t count) { mesh.SetUVs(1, kFloats, 3, count); }},
        {"uv4", [](Mesh& mesh, size_t count) { mesh.SetUVs(3, kFloats, 4, count); }},
        {"colors", [](Mesh& mesh, size_t count) { mesh.SetColors32(kColors, count); }},
        {"colors", [](Mesh& mesh, size_t count) { mesh.SetColors(kFloatColors, count); }},
        {"normals", [](Mesh& mesh, size_t count) { mesh.SetNormals(kNormals, count); }},
        {"tangents", [](Mesh& mesh, size_t count) { mesh.SetTangents(kTangents, count); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh* mesh = QuadMesh();
        mesh->SetUVs(0, &kQuadUVs[0].x, 2, kQuadUVs.size());
        const uint32_t channels = mesh->GetVertexData().GetChannelMask();
        for (size_t count : {size_t(3), size_t(5)}) {
            ReportCapture capture;
            c.set(*mesh, count);
            EXPECT_EQ(Reported(capture.Finish()),
                      std::vector<std::string>{std::string("Mesh.") + c.name +
                                               " is out of bounds. The supplied array needs to be the same size "
                                               "as the Mesh.vertices array."});
        }
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), channels);
        EXPECT_EQ(UVs(*mesh, 0, 2), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
        EXPECT_EQ(m_User->received.size(), 1u); // only the first set of coordinates
    }
}

TEST_F(MeshEditingTests, TextureCoordinatesTakeTheirDimensionAndAnEmptyArrayRemovesTheSet)
{
    Mesh* mesh = QuadMesh();
    const std::vector<float> three = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    mesh->SetUVs(2, three.data(), 3, 4);
    const ChannelInfo& channel = mesh->GetVertexData().GetChannel(kShaderChannelTexCoord2);
    EXPECT_EQ(channel.format, kChannelFormatFloat);
    EXPECT_EQ(channel.dimension, 3);
    EXPECT_EQ(UVs(*mesh, 2, 3), three);
    EXPECT_EQ(m_User->received, std::vector<std::string>{"OnDidModifyMesh linked"});

    // Sets outside 0-3 and dimensions outside 1-4 are ignored without a word.
    {
        ReportCapture capture;
        mesh->SetUVs(4, three.data(), 2, 4);
        mesh->SetUVs(0, three.data(), 0, 4);
        mesh->SetUVs(0, three.data(), 5, 4);
        mesh->SetUVs(-1, three.data(), 2, 4);
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0));
    EXPECT_EQ(m_User->received.size(), 1u);

    mesh->SetUVs(2, nullptr, 3, 4);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord2));
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelVertex));
    EXPECT_EQ(m_User->received.size(), 2u);
}

TEST_F(MeshEditingTests, Colors32AreHeldInTheDeviceByteOrderAndReadBackAsRGBA)
{
    const std::vector<PackedColor32> colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    for (bool bgra : {false, true}) {
        SCOPED_TRACE(bgra ? "BGRA device" : "RGBA device");
        GetGpuCaps().needsBGRAVertexColors = bgra;
        Mesh* mesh = QuadMesh();
        mesh->SetColors32(colors.data(), colors.size());
        const uint32_t held = *mesh->GetColorBegin();
        std::array<uint8_t, 4> first;
        std::memcpy(first.data(), &held, sizeof(first));
        EXPECT_EQ(first, bgra ? (std::array<uint8_t, 4>{3, 2, 1, 4}) : (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(mesh->GetChangeFlags() & 16u, bgra ? 16u : 0u); // bit 4: the colours are held swapped
        std::vector<PackedColor32> back(4);
        mesh->GetColors32(back.data());
        EXPECT_EQ(std::memcmp(back.data(), colors.data(), sizeof(PackedColor32) * 4), 0);

        mesh->SetColors32(nullptr, 0);
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelColor));
        EXPECT_EQ(mesh->GetChangeFlags() & kMeshColorsSwizzled, 0u);
    }
    GetGpuCaps().needsBGRAVertexColors = false;
}

TEST_F(MeshEditingTests, RefusedIndicesReportAndLeaveTheIndicesAsTheyWere)
{
    struct Case
    {
        std::vector<int32_t> indices;
        int subMesh;
        int topology;
        const char* message;
    };
    const Case cases[] = {
        {{0, 1, 2, 0, 2, 3, 1},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {{0, 1, 2, 3},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {{0, 1, 9},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4"},
        {{0, 1, 4, 2, 3, 0},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 6, "
         "VertexCount: 4"},
        // Compared unsigned, a negative index is far out of range (and never truncated into range).
        {{0, 1, -65536},
         0,
         kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4"},
        {{0, 1, 2}, 1, kPrimitiveTriangles, "Failed setting triangles. Submesh index is out of bounds."},
        {{0, 1, 2}, -1, kPrimitiveTriangles, "Failed setting triangles. Submesh index is out of bounds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Mesh* mesh = QuadMesh();
        const int32_t kept[] = {2, 1, 0};
        ASSERT_TRUE(mesh->SetIndices(kept, 3, 0, kPrimitiveTriangles));
        const size_t messages = m_User->received.size();
        const uint32_t flags = mesh->GetChangeFlags();
        ReportCapture capture;
        EXPECT_FALSE(mesh->SetIndices(c.indices.data(), c.indices.size(), c.subMesh, c.topology));
        EXPECT_EQ(Reported(capture.Finish()), std::vector<std::string>{c.message});
        EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{2, 1, 0}));
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u);
        EXPECT_EQ(m_User->received.size(), messages);
        EXPECT_EQ(mesh->GetChangeFlags(), flags);
    }
    ReportCapture capture;
    EXPECT_FALSE(NewMesh()->SetIndices(nullptr, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(Reported(capture.Finish()), std::vector<std::string>{"failed setting triangles. triangles is NULL"});
}

TEST_F(MeshEditingTests, SubMeshRangesFollowEachOtherWhenOneChangesSize)
{
    Mesh* mesh = QuadMesh();
    SubMesh second;
    mesh->GetSharedData().subMeshes.push_back(second);
    const int32_t first[] = {0, 1, 2};
    const int32_t six[] = {3, 2, 1, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(six, 6, 1, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 1u);
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 3u);
    // Sub-mesh bounds cover its own vertices only.
    EXPECT_EQ(mesh->GetSubMesh(1).localAABB.GetMin(), Vector3f(0, 0, -2));
    EXPECT_EQ(mesh->GetSubMesh(1).localAABB.GetMax(), Vector3f(2, 4, 0));

    const int32_t nine[] = {0, 1, 2, 0, 2, 3, 3, 2, 0};
    ASSERT_TRUE(mesh->SetIndices(nine, 9, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 18u);
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 3, 2, 0, 3, 2, 1, 1, 2, 3}));

    // Shrinking takes the bytes out of this sub-mesh's range; quads have no multiple-of-3 rule.
    const int32_t quad[] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(quad, 4, 0, kPrimitiveQuads));
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveQuads);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 8u);
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 3, 3, 2, 1, 1, 2, 3}));
    EXPECT_TRUE(mesh->GetChangeFlags() & kMeshIndicesDirty);
}

TEST_F(MeshEditingTests, ClearEmptiesTheMeshAndKeepsTheChannelSetOnlyWhenAsked)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep layout" : "drop layout");
        GetGpuCaps().needsBGRAVertexColors = true;
        Mesh* mesh = QuadMesh();
        const std::vector<PackedColor32> colors(4, PackedColor32(1, 2, 3, 4));
        mesh->SetColors32(colors.data(), colors.size());
        const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
        mesh->GetSharedData().subMeshes.push_back(SubMesh());
        const AABB bounds = mesh->GetBounds();
        const uint32_t channels = mesh->GetVertexData().GetChannelMask();

        mesh->Clear(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetIndexCount(), 0u);
        ASSERT_EQ(mesh->GetSubMeshCount(), 1);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), keep ? channels : 0u);
        EXPECT_EQ(mesh->GetBounds().m_Center, bounds.m_Center);
        EXPECT_EQ(mesh->GetBounds().m_Extent, bounds.m_Extent);
        EXPECT_EQ(mesh->GetChangeFlags() & kMeshColorsSwizzled, 0u);
        EXPECT_EQ(m_User->received.back(), "OnDidModifyMesh linked");

        // The cleared mesh takes new geometry.
        mesh->SetVertices(kQuad.data(), 3);
        const int32_t one[] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(one, 3, 0, kPrimitiveTriangles));
    }
    GetGpuCaps().needsBGRAVertexColors = false;
}

TEST_F(MeshEditingTests, RecalculatedBoundsTakeBlendShapeDeltasAndIgnoreShapesOfMissingVertices)
{
    Mesh* mesh = QuadMesh();
    BlendShapeVertex moved;
    moved.vertex = Vector3f(0, 0, 10);
    moved.index = 1;
    BlendShapeVertex stray = moved;
    stray.vertex = Vector3f(100, 100, 100);
    stray.index = 4; // names no vertex
    mesh->GetBlendShapeData().vertices.push_back(moved);
    mesh->GetBlendShapeData().vertices.push_back(stray);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().GetMin(), Vector3f(0, 0, -2));
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(2, 4, 10));
    EXPECT_EQ(m_Listener.log, std::vector<std::string>{"bounds"});

    mesh->Clear(false);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(0, 0, 0));
}

namespace {
// The geometry calls a script makes, each on a quad with a triangle.
struct GeometryCall
{
    const char* name;
    void (*call)(Mesh&);
};
const PackedColor32 kQuadColors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
const GeometryCall kGeometryCalls[] = {
    {"SetVertices",
     [](Mesh& mesh) {
         const std::vector<Vector3f> moved(4, Vector3f(7, 7, 7));
         mesh.SetVertices(moved.data(), moved.size());
     }},
    {"SetVertices growing",
     [](Mesh& mesh) {
         const std::vector<Vector3f> grown(6, Vector3f(7, 7, 7));
         mesh.SetVertices(grown.data(), grown.size());
     }},
    {"SetUVs", [](Mesh& mesh) { mesh.SetUVs(0, &kQuadUVs[0].x, 2, kQuadUVs.size()); }},
    {"SetColors32", [](Mesh& mesh) { mesh.SetColors32(kQuadColors, 4); }},
    {"SetIndices",
     [](Mesh& mesh) {
         const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
         mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
     }},
    {"refused SetIndices",
     [](Mesh& mesh) {
         const int32_t triangle[] = {0, 1, 9};
         mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles);
     }},
    {"Clear keeping the layout", [](Mesh& mesh) { mesh.Clear(true); }},
    {"Clear", [](Mesh& mesh) { mesh.Clear(false); }},
    {"SetNormals",
     [](Mesh& mesh) {
         const std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
         mesh.SetNormals(normals.data(), normals.size());
     }},
    {"SetColors",
     [](Mesh& mesh) {
         const std::vector<ColorRGBAf> colors(4, ColorRGBAf(1, 0, 0, 1));
         mesh.SetColors(colors.data(), colors.size());
     }},
    {"SetBoneWeights",
     [](Mesh& mesh) {
         const std::vector<BoneInfluence> weights(4, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
         mesh.SetBoneWeights(weights.data(), weights.size());
     }},
    {"RecalculateNormals", [](Mesh& mesh) { mesh.RecalculateNormals(); }},
    {"CopyTransformed onto itself",
     [](Mesh& mesh) {
         Matrix4x4f moved;
         moved.SetTranslate(Vector3f(1, 2, 3));
         mesh.CopyTransformed(mesh, moved);
     }},
    {"SetSubMeshCount", [](Mesh& mesh) { mesh.SetSubMeshCount(2, true); }},
};

Vector3f FirstPosition(const MeshGeometryData& data)
{
    uint32_t stride = 0;
    Vector3f first;
    std::memcpy(&first, data.vertexData.GetChannelData(kShaderChannelVertex, 0, stride), sizeof(first));
    return first;
}
} // namespace

TEST_F(MeshEditingTests, SettersNeverWriteGeometryAnotherHolderStillReads)
{
    for (const GeometryCall& c : kGeometryCalls) {
        SCOPED_TRACE(c.name);
        Mesh* mesh = QuadMesh();
        const int32_t triangle[] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        MeshGeometryData* held = mesh->AcquireSharedData();
        {
            ReportCapture capture; // the refused call's report
            c.call(*mesh);
        }
        EXPECT_EQ(held->vertexData.GetChannelMask(), 1u << kShaderChannelVertex);
        EXPECT_EQ(held->vertexData.GetVertexCount(), 4u);
        EXPECT_EQ(FirstPosition(*held), Vector3f(0, 0, 0));
        EXPECT_EQ(held->indexBuffer.size(), 3 * sizeof(uint16_t));
        EXPECT_EQ(held->subMeshes.size(), 1u);
        EXPECT_EQ(held->subMeshes[0].indexCount, 3u);
        held->Release();
    }
}

TEST_F(MeshEditingTests, WhenTheSharedGeometryCannotBeCopiedTheSettersChangeNothing)
{
    for (const GeometryCall& c : kGeometryCalls) {
        SCOPED_TRACE(c.name);
        Mesh* mesh = QuadMesh();
        mesh->SetName("Held");
        const int32_t triangle[] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        MeshGeometryData* held = mesh->AcquireSharedData();
        const size_t messages = m_User->received.size();
        ReportCapture capture;
        FailNextVertexDataAllocationForTests();
        c.call(*mesh);
        EXPECT_TRUE(capture.Contains("Mesh 'Held' was not changed: its shared data could not be copied"))
            << capture.Finish();
        EXPECT_EQ(&mesh->GetSharedData(), held);
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 1u << kShaderChannelVertex);
        EXPECT_EQ(FirstPosition(*held), Vector3f(0, 0, 0));
        EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2}));
        EXPECT_EQ(m_User->received.size(), messages);
        held->Release();
    }
}

TEST_F(MeshEditingTests, AFailedVertexAllocationKeepsTheVerticesAsTheyWere)
{
    const GeometryCall calls[] = {
        kGeometryCalls[1], // grows the block in place
        kGeometryCalls[2], // adds a channel: a new block
        kGeometryCalls[3],
        {"SetUVs in another dimension",
         [](Mesh& mesh) {
             const float wide[16] = {};
             mesh.SetUVs(1, wide, 4, 4);
         }},
    };
    for (const GeometryCall& c : calls) {
        SCOPED_TRACE(c.name);
        Mesh* mesh = QuadMesh();
        mesh->SetUVs(1, &kQuadUVs[0].x, 2, kQuadUVs.size());
        const uint32_t channels = mesh->GetVertexData().GetChannelMask();
        const uint32_t dataSize = mesh->GetVertexData().GetDataSize();
        const AABB bounds = mesh->GetBounds();
        ReportCapture capture;
        FailNextVertexDataAllocationForTests();
        c.call(*mesh);
        EXPECT_TRUE(capture.Contains("Could not allocate memory: vertex data")) << capture.Finish();
        ASSERT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), channels);
        EXPECT_EQ(mesh->GetVertexData().GetDataSize(), dataSize);
        std::vector<Vector3f> positions(4);
        mesh->GetVertices(positions.data());
        EXPECT_EQ(positions, kQuad);
        EXPECT_EQ(UVs(*mesh, 1, 2), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
        EXPECT_EQ(mesh->GetBounds().m_Center, bounds.m_Center);
        EXPECT_EQ(mesh->GetBounds().m_Extent, bounds.m_Extent);

        // The next call, with memory, goes through.
        c.call(*mesh);
        EXPECT_GE(mesh->GetVertexData().GetDataSize(), dataSize);
    }
}

TEST_F(MeshEditingTests, IndicesBeyondSixteenBitsAreRefusedEvenOnLargerLoadedMeshes)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, std::vector<Vector3f>(65537, Vector3f(1, 1, 1)));
    const int32_t kept[] = {0, 1, 65535};
    ASSERT_TRUE(mesh->SetIndices(kept, 3, 0, kPrimitiveTriangles));
    const int32_t wide[] = {0, 1, 65536};
    ReportCapture capture;
    EXPECT_FALSE(mesh->SetIndices(wide, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(Reported(capture.Finish()),
              std::vector<std::string>{"Failed setting triangles. Some indices are referencing out of bounds "
                                       "vertices. IndexCount: 3, VertexCount: 65537"});
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 65535}));
}

TEST_F(MeshEditingTests, LaterSubMeshRangesStayInsideTheBufferWhenAStoredCountOverstatesIt)
{
    Mesh* mesh = QuadMesh();
    SubMeshArray& subMeshes = mesh->GetSharedData().subMeshes;
    subMeshes.resize(3);
    const int32_t three[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(three, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(three, 3, 1, kPrimitiveTriangles));
    // Damaged: 2^31 indices end 2^32 bytes on, which 32 bits would wrap back onto the sub-mesh's own start.
    mesh->GetSharedData().subMeshes[1].indexCount = 0x80000000u;
    const int32_t six[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(six, 6, 0, kPrimitiveTriangles));
    const size_t bufferSize = mesh->GetSharedData().indexBuffer.size();
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, bufferSize);
    EXPECT_EQ(mesh->GetSubMeshIndexCount(2), 0u);
    EXPECT_EQ(mesh->GetSubMeshIndexCount(1), 3u); // cut to the buffer
}

TEST_F(MeshEditingTests, NormalsOfAnotherCountKeepTheOldOnesAndNoneRemoveTheChannel)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(triangle.data(), triangle.size());
    const std::vector<Vector3f> up(3, Vector3f(0, 1, 0));
    mesh->SetNormals(up.data(), up.size());
    ASSERT_TRUE(mesh->GetVertexData().HasChannelInForm(kShaderChannelNormal, kChannelFormatFloat, 3));
    const std::vector<Vector3f> four(4, Vector3f(1, 0, 0));
    {
        ReportCapture capture;
        mesh->SetNormals(four.data(), four.size());
        EXPECT_EQ(Reported(capture.Finish()), std::vector<std::string>{"Mesh.normals is out of bounds. The supplied "
                                                                       "array needs to be the same size as the "
                                                                       "Mesh.vertices array."});
    }
    EXPECT_EQ(mesh->GetNormalBegin()[2], Vector3f(0, 1, 0));
    mesh->SetNormals(nullptr, 3);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelVertex));
}

TEST_F(MeshEditingTests, FloatColorsAreStoredAsFloatsInRGBAOrderOnEveryDevice)
{
    GetGpuCaps().needsBGRAVertexColors = true;
    Mesh* mesh = QuadMesh();
    const std::vector<PackedColor32> bytes(4, PackedColor32(1, 2, 3, 4));
    mesh->SetColors32(bytes.data(), bytes.size());
    ASSERT_TRUE(mesh->GetChangeFlags() & kMeshColorsSwizzled);
    const std::vector<ColorRGBAf> colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.25f, 0, 0}};
    mesh->SetColors(colors.data(), colors.size());
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_EQ(mesh->GetChangeFlags() & kMeshColorsSwizzled, 0u);
    std::vector<Vector4f> back(4);
    mesh->GetColors(back.data());
    EXPECT_EQ(back[3], Vector4f(0.5f, 0.25f, 0, 0));
    EXPECT_EQ(back[0], Vector4f(1, 0, 0, 1));
    GetGpuCaps().needsBGRAVertexColors = false;
}

TEST_F(MeshEditingTests, BoneWeightsTakeOnePerVertexAndNoneRemoveTheSkin)
{
    Mesh* mesh = QuadMesh();
    const std::vector<BoneInfluence> weights(4, BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
    ASSERT_EQ(mesh->GetSharedData().skin.size(), 4u);
    EXPECT_EQ(mesh->GetSharedData().skin[3].boneIndex[1], 1);
    EXPECT_EQ(m_User->received.back(), "OnDidModifyMesh linked");
    {
        ReportCapture capture;
        EXPECT_FALSE(mesh->SetBoneWeights(weights.data(), 3));
        EXPECT_EQ(Reported(capture.Finish()),
                  std::vector<std::string>{"Mesh.boneWeights is out of bounds. The supplied array needs to be the "
                                           "same size as the Mesh.vertices array."});
    }
    EXPECT_EQ(mesh->GetSharedData().skin.size(), 4u);
    const size_t messages = m_User->received.size();
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetSharedData().skin.empty());
    EXPECT_EQ(m_User->received.size(), messages);

    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(0, 1, 0));
    mesh->SetBindposes(&pose, 1);
    ASSERT_EQ(mesh->GetSharedData().bindPoses.size(), 1u);
    EXPECT_EQ(mesh->GetSharedData().bindPoses[0].Get(1, 3), 1.0f);
    mesh->SetBindposes(nullptr, 0);
    EXPECT_TRUE(mesh->GetSharedData().bindPoses.empty());
}

TEST_F(MeshEditingTests, RecalculatedNormalsWeighTrianglesByTheirArea)
{
    Mesh* mesh = NewMesh();
    // Two triangles on the edge (0,0,0)-(1,0,0): one of area 1 in the xy plane, one of area 3 in the xz plane.
    const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, -6}};
    mesh->SetVertices(points.data(), points.size());
    const int32_t triangles[] = {0, 1, 2, 0, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    m_User = Produce<TestMeshUser>();
    mesh->AddObjectUser(m_User->meshNode);
    mesh->RecalculateNormals();
    ASSERT_TRUE(mesh->GetVertexData().HasChannelInForm(kShaderChannelNormal, kChannelFormatFloat, 3));
    const StrideIterator<Vector3f> normals = mesh->GetNormalBegin();
    // (0, 0, 2) and (0, 6, 0) summed before normalising: y to z as 3 to 1.
    for (int shared : {0, 1}) {
        EXPECT_NEAR(normals[shared].y, 3 / std::sqrt(10.0f), 1e-6f);
        EXPECT_NEAR(normals[shared].z, 1 / std::sqrt(10.0f), 1e-6f);
    }
    EXPECT_EQ(normals[2], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[3], Vector3f(0, 1, 0));
    std::vector<Vector3f> positions(4);
    mesh->GetVertices(positions.data());
    EXPECT_EQ(positions, points);
    EXPECT_EQ(m_User->received, std::vector<std::string>{"OnDidModifyMesh linked"});
    EXPECT_TRUE(mesh->GetChangeFlags() & kMeshVerticesDirty);

    // Without vertices there is nothing to compute, and users still hear of the call.
    Mesh* empty = NewMesh();
    empty->AddObjectUser(m_User->meshNode);
    empty->RecalculateNormals();
    EXPECT_EQ(empty->GetVertexCount(), 0u);
    EXPECT_EQ(m_User->received.size(), 2u);
}

// Stored vertex counts are outside input, and freed vertices are still drawn from the device's copy: without
// positions in memory nothing is added (which would size a block by the count alone, or zero what is drawn).
TEST_F(MeshEditingTests, NormalsAreRecalculatedOnlyFromPositionsInMemory)
{
    Mesh* freed = QuadMesh();
    freed->SetName("Freed");
    freed->UploadMeshData(true);
    ASSERT_FALSE(freed->GetVertexData().IsDataReadable());
    Mesh* counted = NewMesh();
    counted->SetName("Counted");
    ASSERT_TRUE(counted->GetVertexData().Resize(1u << 30, 0, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    for (Mesh* mesh : {freed, counted}) {
        SCOPED_TRACE(mesh->GetName());
        const uint32_t channels = mesh->GetVertexData().GetChannelMask();
        const uint32_t flags = mesh->GetChangeFlags();
        ReportCapture capture;
        mesh->RecalculateNormals();
        EXPECT_TRUE(capture.Contains(std::string("Mesh '") + mesh->GetName() +
                                     "' has no vertex positions in memory to recalculate normals from"));
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), channels);
        EXPECT_EQ(mesh->GetChangeFlags(), flags);
    }
    EXPECT_FALSE(freed->GetVertexData().IsDataReadable());
    EXPECT_EQ(counted->GetVertexCount(), 1u << 30);
    EXPECT_EQ(counted->GetVertexData().GetDataSize(), 0u);
}

TEST_F(MeshEditingTests, ACopyThroughAMatrixMovesPointsTurnsNormalsAndKeepsTheRest)
{
    Mesh* source = QuadMesh();
    source->SetName("Source");
    const std::vector<Vector3f> normals(4, Vector3f(0, 0, 2));
    source->SetNormals(normals.data(), normals.size());
    const std::vector<Vector4f> tangents(4, Vector4f(3, 0, 0, -1));
    source->SetTangents(tangents.data(), tangents.size());
    source->SetUVs(0, &kQuadUVs[0].x, 2, kQuadUVs.size());
    const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(source->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    const std::vector<BoneInfluence> weights(4, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    ASSERT_TRUE(source->SetBoneWeights(weights.data(), weights.size()));
    Matrix4x4f pose;
    pose.SetIdentity();
    source->SetBindposes(&pose, 1);

    Mesh* copy = NewMesh();
    Matrix4x4f transform;
    transform.SetTRS(Vector3f(10, 0, 0), Quaternionf::Identity(), Vector3f(2, 1, 1));
    copy->CopyTransformed(*source, transform);
    ASSERT_EQ(copy->GetVertexCount(), 4u);
    EXPECT_EQ(copy->GetVertexData().GetChannelMask(), source->GetVertexData().GetChannelMask());
    std::vector<Vector3f> positions(4);
    copy->GetVertices(positions.data());
    EXPECT_EQ(positions[2], Vector3f(14, 4, 0));
    EXPECT_EQ(copy->GetNormalBegin()[0], Vector3f(0, 0, 1));
    EXPECT_EQ(copy->GetTangentBegin()[0], Vector4f(1, 0, 0, -1));
    EXPECT_EQ(UVs(*copy, 0, 2), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(IndexBufferValues(*copy), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(copy->GetSharedData().skin.size(), 4u);
    EXPECT_TRUE(copy->GetSharedData().bindPoses.empty());
    // The bounds come as they are: the caller moves them.
    EXPECT_EQ(copy->GetBounds().m_Center, source->GetBounds().m_Center);
    EXPECT_EQ(copy->GetBounds().m_Extent, source->GetBounds().m_Extent);
}

TEST_F(MeshEditingTests, AnOwnerGetsOneInstanceOfASharedMesh)
{
    Mesh* shared = QuadMesh();
    shared->SetName("Tent");
    TestMeshUser* owner = Produce<TestMeshUser>();
    Mesh* instance = GetInstantiatedMesh(shared, owner);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Tent Instance");
    EXPECT_NE(instance->GetInstanceID(), 0);
    EXPECT_EQ(instance->GetInstanceOwner(), owner->GetInstanceID());
    std::vector<Vector3f> positions(4);
    instance->GetVertices(positions.data());
    EXPECT_EQ(positions, kQuad);
    EXPECT_EQ(GetInstantiatedMesh(instance, owner), instance);
    // Another owner gets an instance of its own.
    Mesh* other = GetInstantiatedMesh(instance, Produce<TestMeshUser>());
    EXPECT_NE(other, instance);
    EXPECT_STREQ(other->GetName(), "Tent Instance Instance");

    // Without a mesh the owner gets an empty one; a mesh whose vertices were freed after upload becomes its own.
    Mesh* made = GetInstantiatedMesh(nullptr, owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetVertexCount(), 0u);
    EXPECT_EQ(made->GetInstanceOwner(), owner->GetInstanceID());
    shared->UploadMeshData(true);
    ASSERT_FALSE(shared->GetVertexData().IsDataReadable());
    EXPECT_EQ(GetInstantiatedMesh(shared, owner), shared);
    EXPECT_EQ(shared->GetInstanceOwner(), owner->GetInstanceID());
}

TEST_F(MeshEditingTests, VerticesWrittenInPlaceKeepIndicesOnlyInTheSameFormAndTakeTheDeviceColourOrder)
{
    constexpr uint32_t kMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    const std::vector<PackedColor32> colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    const int32_t triangle[] = {0, 1, 2};
    struct Case
    {
        const char* name;
        uint32_t count, mask;
        bool keeps;
    } cases[] = {
        {"the same form", 4, kMask, true},
        {"another count", 3, kMask, false},
        {"another channel set", 4, kMask | (1u << kShaderChannelTexCoord0), false},
    };
    for (bool bgra : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bgra ? ", BGRA device" : ", RGBA device"));
            GetGpuCaps().needsBGRAVertexColors = bgra;
            Mesh* mesh = QuadMesh();
            mesh->SetColors32(colors.data(), colors.size());
            ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
            // Another holder of the geometry never sees the writes.
            MeshGeometryData* held = mesh->AcquireSharedData();
            bool kept = !c.keeps;
            ASSERT_TRUE(mesh->PrepareVerticesInPlace(c.count, c.mask, kDefaultChannelFormats, kept));
            EXPECT_EQ(kept, c.keeps);
            EXPECT_NE(&mesh->GetSharedData(), held);
            EXPECT_EQ(mesh->GetVertexCount(), c.count);
            EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), c.mask);
            EXPECT_EQ(mesh->GetSubMeshIndexCount(0), c.keeps ? 3u : 0u);

            VertexData& data = mesh->GetVertexData();
            uint32_t stride = 0;
            uint8_t* out = data.GetChannelData(kShaderChannelColor, 0, stride);
            ASSERT_NE(out, nullptr);
            for (uint32_t i = 0; i < c.count; ++i)
                std::memcpy(out + i * stride, &colors[3 - i], sizeof(PackedColor32));
            m_User->received.clear();
            mesh->FinishVerticesInPlace(c.mask);
            EXPECT_EQ(m_User->received, std::vector<std::string>{"OnDidModifyMesh linked"});
            std::array<uint8_t, 4> first;
            const uint32_t stored = *mesh->GetColorBegin();
            std::memcpy(first.data(), &stored, sizeof(first));
            EXPECT_EQ(first,
                      bgra ? (std::array<uint8_t, 4>{15, 14, 13, 16}) : (std::array<uint8_t, 4>{13, 14, 15, 16}));
            std::vector<PackedColor32> back(c.count);
            mesh->GetColors32(back.data());
            EXPECT_EQ(std::memcmp(&back[0], &colors[3], sizeof(PackedColor32)), 0);
            EXPECT_EQ(held->vertexData.GetVertexCount(), 4u);
            held->Release();
        }
    GetGpuCaps().needsBGRAVertexColors = false;
}

TEST_F(MeshEditingTests, BoundsSetWithASubMeshGoToBothAndTellListeners)
{
    Mesh* mesh = QuadMesh();
    const int32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    m_Listener.log.clear();
    const AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    mesh->SetBoundsWithSubMesh(box, 0);
    EXPECT_EQ(mesh->GetBounds().m_Center, box.m_Center);
    EXPECT_EQ(mesh->GetBounds().m_Extent, box.m_Extent);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Center, box.m_Center);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, box.m_Extent);
    EXPECT_FALSE(m_Listener.log.empty());
    // A sub-mesh the mesh lacks changes only the mesh's bounds.
    mesh->SetBoundsWithSubMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 3);
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Center, box.m_Center);
}
