#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"
#include "Runtime/Objects/TransferUtility.h"

#include <string>
#include <vector>

namespace blend_shape_tests {

const Vector3f kZero(0, 0, 0);

TEST(BlendShapeFrames, OnlyDeltasLongerThanTheEpsilonAreStored)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices, normals, tangents; // empty: not given
        std::vector<uint32_t> stored;
        bool hasNormals, hasTangents;
    };
    const Vector3f tiny(1e-5f, 0, 0);
    const Case cases[] = {
        {"all zero", {kZero, kZero}, {kZero, kZero}, {kZero, kZero}, {}, false, false},
        {"moved vertex", {kZero, {0, 1, 0}}, {}, {}, {1}, false, false},
        {"normal alone", {kZero, kZero}, {{0, 0.001f, 0}, kZero}, {}, {0}, true, false},
        {"tangent alone", {kZero, kZero}, {}, {kZero, {0, 0, 0.5f}}, {1}, false, true},
        // A delta of exactly the epsilon's length does not count.
        {"normal of the epsilon", {kZero, kZero}, {tiny, kZero}, {tiny, tiny}, {}, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BlendShapeData data;
        data.vertices.push_back(BlendShapeVertex()); // an earlier frame's vertex
        MeshBlendShape frame;
        frame.hasNormals = frame.hasTangents = true;
        BuildBlendShapeFrame(test.vertices.data(), test.normals.empty() ? nullptr : test.normals.data(),
                             test.tangents.empty() ? nullptr : test.tangents.data(), data, frame, 2);
        EXPECT_EQ(frame.firstVertex, 1u);
        ASSERT_EQ(frame.vertexCount, test.stored.size());
        EXPECT_EQ(frame.hasNormals, test.hasNormals);
        EXPECT_EQ(frame.hasTangents, test.hasTangents);
        for (size_t i = 0; i < test.stored.size(); ++i) {
            const BlendShapeVertex& stored = data.vertices[1 + i];
            const uint32_t vertex = test.stored[i];
            EXPECT_EQ(stored.index, vertex);
            EXPECT_EQ(stored.vertex, test.vertices[vertex]);
            EXPECT_EQ(stored.normal, test.normals.empty() ? kZero : test.normals[vertex]);
            EXPECT_EQ(stored.tangent, test.tangents.empty() ? kZero : test.tangents[vertex]);
        }
    }
}

TEST(BlendShapeFrames, ExpandingGivesDenseDeltasOfWhatTheFrameHolds)
{
    BlendShapeData data;
    const std::vector<Vector3f> vertices = {kZero, {1, 0, 0}, kZero, {0, 0, 3}};
    const std::vector<Vector3f> normals = {kZero, {0, 1, 0}, kZero, kZero};
    MeshBlendShape withNormals, withoutNormals;
    BuildBlendShapeFrame(vertices.data(), normals.data(), nullptr, data, withNormals, 4);
    BuildBlendShapeFrame(vertices.data(), nullptr, nullptr, data, withoutNormals, 4);

    std::vector<Vector3f> outVertices(4, Vector3f(9, 9, 9)), outNormals(4, Vector3f(9, 9, 9)),
        outTangents(4, Vector3f(9, 9, 9));
    ExpandBlendShapeFrame(outVertices.data(), outNormals.data(), outTangents.data(), data, withNormals, 4);
    EXPECT_EQ(outVertices, vertices);
    EXPECT_EQ(outNormals, normals);
    EXPECT_EQ(outTangents, std::vector<Vector3f>(4, kZero));
    // A frame without normals leaves the normals asked for at zero.
    ExpandBlendShapeFrame(outVertices.data(), outNormals.data(), nullptr, data, withoutNormals, 4);
    EXPECT_EQ(outVertices, vertices);
    EXPECT_EQ(outNormals, std::vector<Vector3f>(4, kZero));

    // Stored frames are outside input: a run past the stored vertices and an index past the count are skipped.
    MeshBlendShape past = withoutNormals;
    past.vertexCount = 1000;
    data.vertices[withoutNormals.firstVertex].index = 70;
    ExpandBlendShapeFrame(outVertices.data(), nullptr, nullptr, data, past, 4);
    EXPECT_EQ(outVertices, (std::vector<Vector3f>{kZero, kZero, kZero, {0, 0, 3}}));
    past.firstVertex = 1u << 31;
    ExpandBlendShapeFrame(outVertices.data(), nullptr, nullptr, data, past, 4);
    EXPECT_EQ(outVertices, std::vector<Vector3f>(4, kZero));
}

TEST(BlendShapeChannels, AreFoundByNameOrHashAndTheFirstOfTwoNamesWins)
{
    BlendShapeData data;
    data.channels.resize(3);
    InitBlendShapeChannel("Open", 0, 2, data.channels[0]);
    InitBlendShapeChannel("Shut", 2, 1, data.channels[1]);
    InitBlendShapeChannel("Open", 3, 1, data.channels[2]);
    EXPECT_EQ(data.channels[1].nameHash, ComputeStringCRC32("Shut"));
    EXPECT_EQ(data.channels[1].frameIndex, 2);
    EXPECT_EQ(data.channels[1].frameCount, 1);
    EXPECT_EQ(data.GetChannelIndex("Open"), 0);
    EXPECT_EQ(data.GetChannelIndex("Shut"), 1);
    EXPECT_EQ(data.GetChannelIndex("open"), -1);
    EXPECT_EQ(data.GetChannelIndexByHash(ComputeStringCRC32("Open")), 0);
    EXPECT_EQ(data.GetChannelIndexByHash(12345), -1);
    EXPECT_STREQ(data.GetChannelName(1), "Shut");
    EXPECT_STREQ(data.GetChannelName(3), "");
    EXPECT_STREQ(data.GetChannelName(-1), "");

    data.vertices.push_back(BlendShapeVertex());
    data.shapes.push_back(MeshBlendShape());
    data.fullWeights.push_back(100);
    data.Clear();
    EXPECT_TRUE(data.vertices.empty() && data.shapes.empty() && data.fullWeights.empty() && data.channels.empty());
    EXPECT_EQ(data.GetChannelIndex("Open"), -1);
}

class StoredBlendShapeTest : public MeshTest
{
};

// A stored channel whose frames run past the frames the mesh stores is reported and keeps its name without frames.
TEST_F(StoredBlendShapeTest, AChannelPastTheStoredFramesLosesItsFrames)
{
    Mesh* mesh = NewMesh();
    mesh->SetName("Tent");
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    shapes.shapes.resize_initialized(2);
    shapes.fullWeights.resize_initialized(1, 100.0f); // one weight for two frames
    shapes.channels.resize(3);
    InitBlendShapeChannel("Open", 0, 1, shapes.channels[0]);
    InitBlendShapeChannel("Wide", 0, 2, shapes.channels[1]);
    InitBlendShapeChannel("Far", 0x7FFFFFFF, 2, shapes.channels[2]);
    dynamic_array<uint8_t> stored;
    ASSERT_TRUE(WriteObjectToBuffer(*mesh, stored));
    Mesh* read = NewMesh();
    ReportCapture capture;
    ASSERT_TRUE(ReadObjectFromBuffer(*read, stored));
    EXPECT_FALSE(capture.Contains("blend shape 'Open'"));
    EXPECT_TRUE(capture.Contains("Mesh 'Tent': blend shape 'Wide' lies outside its frames"));
    EXPECT_TRUE(capture.Contains("Mesh 'Tent': blend shape 'Far' lies outside its frames"));
    const BlendShapeData& back = read->GetBlendShapeData();
    ASSERT_EQ(back.channels.size(), 3u);
    EXPECT_EQ(back.channels[0].frameCount, 1);
    EXPECT_EQ(back.channels[1].frameCount, 0);
    EXPECT_EQ(back.channels[2].frameIndex, 0);
    EXPECT_STREQ(back.GetChannelName(1), "Wide");
}

} // namespace blend_shape_tests
