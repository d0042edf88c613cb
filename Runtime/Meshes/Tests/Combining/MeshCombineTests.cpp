#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Meshes combined into one: channels merged instance after instance, moved by their matrices, bones and indices
// rebased; refusals leave the target as it was.
namespace mesh_combine_tests {
const std::vector<Vector3f> kCombinedTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

Matrix4x4f Scaled(const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetScale(scale);
    return m;
}

// A quarter turn about z, then the scale, then the translation.
Matrix4x4f Turned(const Vector3f& scale, const Vector3f& translation = Vector3f(0, 0, 0))
{
    Matrix4x4f m;
    m.SetTRS(translation, Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), scale);
    return m;
}

template <typename T> std::vector<T> Read(const Mesh& mesh, void (Mesh::*read)(T*) const)
{
    std::vector<T> values(mesh.GetVertexCount());
    (mesh.*read)(values.data());
    return values;
}

std::vector<float> UVs(const Mesh& mesh, int set, int dimension)
{
    std::vector<float> values(size_t(mesh.GetVertexCount()) * size_t(dimension));
    mesh.GetUVs(set, values.data(), dimension);
    return values;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class MeshCombineTest : public MeshTest
{
protected:
    Mesh* MakeMesh(const char* name, const std::vector<Vector3f>& positions, const std::vector<int32_t>& indices,
                   int topology = kPrimitiveTriangles)
    {
        Mesh* mesh = NewMesh();
        mesh->SetName(name);
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetIndices(indices.data(), indices.size(), 0, topology);
        return mesh;
    }

    Mesh* Triangle(const char* name) { return MakeMesh(name, kCombinedTriangle, {0, 1, 2}); }

    static CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = CombineInstance::IdentityMatrix())
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = transform;
        return instance;
    }

    // Combines and returns what was reported.
    static std::string Combine(const std::vector<CombineInstance>& instances, Mesh& target, bool merge = true,
                               bool useMatrices = true)
    {
        ReportCapture capture;
        CombineMeshes(instances.data(), instances.size(), target, merge, useMatrices);
        return capture.Finish();
    }
};
} // namespace mesh_combine_tests

using namespace mesh_combine_tests;

TEST_F(MeshCombineTest, WithoutMatricesPositionsNormalsAndTangentsAreCopiedAndIndicesRebased)
{
    Mesh* first = Triangle("First");
    const std::vector<Vector3f> normals = {{0, 0, 2}, {0, 1, 0}, {1, 0, 0}};
    const std::vector<Vector4f> tangents = {{1, 0, 0, -1}, {0, 3, 0, 1}, {0, 0, 1, -1}};
    first->SetNormals(normals.data(), normals.size());
    first->SetTangents(tangents.data(), tangents.size());
    const std::vector<PackedColor32> colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    first->SetColors32(colors.data(), colors.size());
    const std::vector<float> uvs = {0, 0, 1, 0, 0, 1};
    first->SetUVs(0, uvs.data(), 2, 3);
    Mesh* second = MakeMesh("Second", {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {6, 6, 5}}, {0, 1, 2, 2, 1, 3});
    Mesh* target = NewMesh();
    const Matrix4x4f moved = Turned(Vector3f(2, 3, 4), Vector3f(10, 0, 0));

    for (const bool useMatrices : {false, true}) {
        EXPECT_EQ(Combine({Instance(first, moved), Instance(second, moved)}, *target, true, useMatrices), "");
        ASSERT_EQ(target->GetVertexCount(), 7u);
        const std::vector<Vector3f> positions = Read(*target, &Mesh::GetVertices);
        const std::vector<Vector3f> combinedNormals = Read(*target, &Mesh::GetNormals);
        const std::vector<Vector4f> combinedTangents = Read(*target, &Mesh::GetTangents);
        for (size_t i = 0; i < 3; ++i) {
            const Vector3f position = useMatrices ? moved.MultiplyPoint3(kCombinedTriangle[i]) : kCombinedTriangle[i];
            ExpectNear(positions[i], position, "position");
            if (!useMatrices) {
                EXPECT_EQ(combinedNormals[i], normals[i]);
                EXPECT_EQ(combinedTangents[i], tangents[i]);
            }
        }
        // Colours and coordinates are copied either way; the second mesh's are white and zero.
        const std::vector<PackedColor32> combinedColors = Read(*target, &Mesh::GetColors32);
        EXPECT_EQ(combinedColors[1].r, 5);
        EXPECT_EQ(combinedColors[1].a, 8);
        EXPECT_EQ(combinedColors[4].g, 255);
        EXPECT_EQ(UVs(*target, 0, 2), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
        // The second mesh has neither normals nor tangents: the defaults, as they are.
        EXPECT_EQ(combinedNormals[3], Vector3f(0, 1, 0));
        EXPECT_EQ(combinedTangents[6], Vector4f(1, 0, 0, 1));
        EXPECT_EQ(IndexBufferValues(*target), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 5, 4, 6}));
        ASSERT_EQ(target->GetSubMeshCount(), 1);
        EXPECT_EQ(target->GetSubMesh(0).vertexCount, 7u);
    }
}

TEST_F(MeshCombineTest, AMirroringTransformReversesTheIndexOrder)
{
    const struct
    {
        const char* name;
        Matrix4x4f transform;
        std::vector<uint16_t> indices;
    } cases[] = {
        {"identity", CombineInstance::IdentityMatrix(), {3, 4, 5}},
        {"mirrored in x", Scaled(Vector3f(-1, 1, 1)), {5, 4, 3}},
        {"mirrored twice", Scaled(Vector3f(-1, -1, 1)), {3, 4, 5}},
        {"flattened (determinant 0)", Scaled(Vector3f(0, 1, 1)), {3, 4, 5}},
    };
    Mesh* first = Triangle("First");
    Mesh* second = Triangle("Second");
    Mesh* target = NewMesh();
    for (const auto& c : cases) {
        Combine({Instance(first), Instance(second, c.transform)}, *target);
        const std::vector<uint16_t> indices = IndexBufferValues(*target);
        ASSERT_EQ(indices.size(), 6u) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 3, indices.end()), c.indices) << c.name;
    }
}

TEST_F(MeshCombineTest, NormalsAndTangentsFollowTheScaleOfTheTransform)
{
    const float third = 1.0f / std::sqrt(5.0f);
    const struct
    {
        const char* name;
        Matrix4x4f transform;
        Vector3f normal, expectedNormal;
        Vector4f tangent;
        Vector3f expectedTangent;
    } cases[] = {
        // No scale, and uniform scale divided out: directions turn and keep their length.
        {"turned", Turned(Vector3f(1, 1, 1)), {0, 2, 0}, {-2, 0, 0}, {2, 0, 0, -1}, {0, 2, 0}},
        {"uniform scale", Turned(Vector3f(3, 3, 3)), {0, 2, 0}, {-2, 0, 0}, {2, 0, 0, -1}, {0, 2, 0}},
        // Non-uniform scale: normals by the inverse transpose, tangents by the matrix, both normalised.
        {"non-uniform scale",
         Scaled(Vector3f(1, 2, 1)),
         {1, 1, 0},
         {2 * third, third, 0},
         {1, 1, 0, -1},
         {third, 2 * third, 0}},
        {"non-uniform scale, zero", Scaled(Vector3f(1, 2, 1)), {0, 0, 0}, {0, 0, 0}, {0, 0, 0, -1}, {0, 0, 0}},
    };
    Mesh* target = NewMesh();
    for (const auto& c : cases) {
        Mesh* source = Triangle("Source");
        const std::vector<Vector3f> normals(3, c.normal);
        const std::vector<Vector4f> tangents(3, c.tangent);
        source->SetNormals(normals.data(), normals.size());
        source->SetTangents(tangents.data(), tangents.size());
        Combine({Instance(source, c.transform)}, *target);
        ExpectNear(Read(*target, &Mesh::GetNormals)[1], c.expectedNormal, c.name);
        const Vector4f tangent = Read(*target, &Mesh::GetTangents)[1];
        ExpectNear(Vector3f(tangent.x, tangent.y, tangent.z), c.expectedTangent, c.name);
        EXPECT_EQ(tangent.w, -1.0f) << c.name;
    }
}

TEST_F(MeshCombineTest, CoordinateSetsAreFilledFromTheNearestLowerSetAndLightmapsScaleTheSecond)
{
    // Two sets, two components each.
    Mesh* both = Triangle("Both");
    const std::vector<float> first = {0, 0, 1, 0, 0, 1};
    const std::vector<float> second = {5, 5, 6, 6, 7, 7};
    both->SetUVs(0, first.data(), 2, 3);
    both->SetUVs(1, second.data(), 2, 3);
    // Only the first set, with three components.
    Mesh* one = Triangle("One");
    const std::vector<float> wide = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    one->SetUVs(0, wide.data(), 3, 3);
    Mesh* target = NewMesh();

    Combine({Instance(both), Instance(one)}, *target);
    const VertexData& data = target->GetVertexData();
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).dimension, 3);
    // A later set is never narrower than an earlier one.
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord1).dimension, 3);
    EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord2));
    EXPECT_EQ(UVs(*target, 0, 3), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(UVs(*target, 1, 3), (std::vector<float>{5, 5, 0, 6, 6, 0, 7, 7, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A lightmap scale-offset adds the second set, made of the first, scaled and offset; the first stays.
    CombineInstance lightmapped = Instance(one);
    lightmapped.lightmapScaleOffset = Vector4f(2, 3, 0.5f, 0.25f);
    Combine({lightmapped, Instance(one)}, *target);
    ASSERT_TRUE(data.HasChannel(kShaderChannelTexCoord1));
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord1).dimension, 3);
    EXPECT_EQ(UVs(*target, 0, 3), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(UVs(*target, 1, 3),
              (std::vector<float>{2.5f, 6.25f, 3, 8.5f, 15.25f, 6, 14.5f, 24.25f, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Without a scale-offset, or without a first set, no second set.
    Combine({Instance(one)}, *target);
    EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord1));
    CombineInstance bare = Instance(Triangle("Bare"));
    bare.lightmapScaleOffset = Vector4f(2, 3, 0.5f, 0.25f);
    Combine({bare}, *target);
    EXPECT_EQ(data.GetChannelMask(), 1u << kShaderChannelVertex);
}

TEST_F(MeshCombineTest, ChannelsStoredInOtherFormatsAreConvertedAndTheAdditionalStreamWins)
{
    // Positions and coordinates stored as halves.
    Mesh* half = NewMesh();
    half->SetName("Half");
    const std::vector<float> coordinates = {0.5f, 0.25f, 1, 2, -3, 4};
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kShaderChannelVertex].format = kChannelFormatHalf;
    formats.channels[kShaderChannelTexCoord0].format = kChannelFormatHalf;
    VertexData& halves = half->GetVertexData();
    ASSERT_TRUE(halves.Resize(3, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), 0,
                              kDefaultStreamsLayout, formats));
    const auto writeHalves = [&](int channel, const float* values, uint32_t dimension) {
        uint32_t stride = 0;
        uint8_t* out = halves.GetChannelData(channel, 0, stride);
        for (uint32_t vertex = 0; vertex < 3; ++vertex)
            for (uint32_t component = 0; component < dimension; ++component) {
                const uint16_t value = FloatToHalf(values[vertex * dimension + component]);
                std::memcpy(out + vertex * stride + component * sizeof(value), &value, sizeof(value));
            }
    };
    writeHalves(kShaderChannelVertex, &kCombinedTriangle[0].x, 3);
    writeHalves(kShaderChannelTexCoord0, coordinates.data(), 2);
    const std::vector<int32_t> triangle = {0, 1, 2};
    half->SetIndices(triangle.data(), triangle.size(), 0, kPrimitiveTriangles);
    const std::vector<ColorRGBAf> floatColors(3, ColorRGBAf(1, 0.5f, 0, 1));
    half->SetColors(floatColors.data(), floatColors.size());
    ASSERT_EQ(half->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);

    Mesh* target = NewMesh();
    const Matrix4x4f moved = Turned(Vector3f(1, 1, 1), Vector3f(0, 0, 3));
    Combine({Instance(half, moved)}, *target);
    const std::vector<Vector3f> positions = Read(*target, &Mesh::GetVertices);
    for (size_t i = 0; i < 3; ++i)
        ExpectNear(positions[i], moved.MultiplyPoint3(kCombinedTriangle[i]), "half position");
    EXPECT_EQ(UVs(*target, 0, 2), coordinates);
    const std::vector<PackedColor32> colors = Read(*target, &Mesh::GetColors32);
    EXPECT_EQ(colors[2].r, 255);
    EXPECT_EQ(colors[2].g, 128);
    EXPECT_EQ(colors[2].b, 0);

    // The additional stream's colours win over the mesh's; a mesh without colours gives white.
    Mesh* stream = Triangle("Stream");
    const std::vector<PackedColor32> streamColors(3, PackedColor32{1, 2, 3, 4});
    stream->SetColors32(streamColors.data(), streamColors.size());
    CombineInstance withStream = Instance(half);
    withStream.additionalStreamMesh = stream;
    Combine({withStream, Instance(Triangle("Plain"))}, *target);
    const std::vector<PackedColor32> combined = Read(*target, &Mesh::GetColors32);
    EXPECT_EQ(combined[0].b, 3);
    EXPECT_EQ(combined[0].a, 4);
    EXPECT_EQ(combined[5].r, 255);
    EXPECT_EQ(combined[5].a, 255);
}

TEST_F(MeshCombineTest, SkinnedAndStaticMeshesCombineTheirBonesAtRunningOffsets)
{
    Mesh* statics = Triangle("Static");
    statics->SetRootBoneNameHash(5);
    Mesh* skinned = Triangle("Skinned");
    std::vector<BoneInfluence> weights(3, BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    skinned->SetBoneWeights(weights.data(), weights.size());
    std::vector<Matrix4x4f> poses = {Scaled(Vector3f(2, 2, 2)), Scaled(Vector3f(3, 3, 3))};
    skinned->SetBindposes(poses.data(), poses.size());
    const uint32_t hashes[] = {11, 12};
    skinned->GetBoneNameHashes().assign(hashes, hashes + 2);
    skinned->SetRootBoneNameHash(77);
    Mesh* more = Triangle("More");
    weights.assign(3, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    more->SetBoneWeights(weights.data(), weights.size());
    poses = {Scaled(Vector3f(4, 4, 4))};
    more->SetBindposes(poses.data(), poses.size());
    // Not one per bind pose.
    more->GetBoneNameHashes().assign(hashes, hashes + 2);

    Mesh* target = NewMesh();
    Combine({Instance(statics), Instance(skinned), Instance(more)}, *target);
    const dynamic_array<BoneInfluence>& skin = target->GetSharedData().skin;
    ASSERT_EQ(skin.size(), 9u);
    EXPECT_EQ(skin[0].weight[0], 0.0f);
    EXPECT_EQ(skin[0].weight[1], 0.0f);
    EXPECT_EQ(skin[3].boneIndex[1], 1);
    EXPECT_EQ(skin[3].weight[1], 0.5f);
    EXPECT_EQ(skin[6].boneIndex[0], 2);
    const dynamic_array<Matrix4x4f>& combinedPoses = target->GetSharedData().bindPoses;
    ASSERT_EQ(combinedPoses.size(), 3u);
    EXPECT_EQ(combinedPoses[2].Get(0, 0), 4.0f);
    EXPECT_EQ(std::vector<uint32_t>(target->GetBoneNameHashes().begin(), target->GetBoneNameHashes().end()),
              (std::vector<uint32_t>{11, 12, 0}));
    EXPECT_EQ(target->GetRootBoneNameHash(), 5u);
}

TEST_F(MeshCombineTest, SubMeshesMergeOrStaySeparateAndStripsBecomeTriangles)
{
    Mesh* strip =
        MakeMesh("Strip", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3}, kPrimitiveTriangleStrip);
    Mesh* triangle = Triangle("Triangle");
    Mesh* target = NewMesh();
    Combine({Instance(strip), Instance(triangle)}, *target, false);
    ASSERT_EQ(target->GetSubMeshCount(), 2);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    target->GetSubMeshTriangles(triangles, 0);
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.end()), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    target->GetSubMeshTriangles(triangles, 1);
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.end()), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(target->GetSubMesh(1).topology, kPrimitiveTriangles);
    EXPECT_EQ(target->GetBounds().GetMax(), Vector3f(1, 1, 0));

    // Nothing selected: no vertices, and one empty sub-mesh only when merging.
    Combine({Instance(nullptr)}, *target, false);
    EXPECT_EQ(target->GetVertexCount(), 0u);
    EXPECT_EQ(target->GetSubMeshCount(), 0);
    Combine({}, *target, true);
    EXPECT_EQ(target->GetSubMeshCount(), 1);
    EXPECT_EQ(target->GetSubMesh(0).indexCount, 0u);
}

TEST_F(MeshCombineTest, RefusedTargetsStayUnchangedAndUnusableInputsAreSkippedWithAWarning)
{
    Mesh* target = Triangle("Target");
    Mesh* accepted = MakeMesh("Accepted", {{7, 7, 7}, {8, 7, 7}, {7, 8, 7}}, {0, 1, 2});
    Mesh* locked = Triangle("Locked");
    locked->SetIsReadable(false);
    Mesh* shortBlock = Triangle("Short");
    shortBlock->GetVertexData().ReleaseData();
    std::vector<Vector3f> many(35000, Vector3f(1, 2, 3));
    Mesh* big = MakeMesh("Big", many, {0, 1, 2});
    CombineInstance subMeshSeven = Instance(accepted);
    subMeshSeven.subMeshIndex = 7;

    const Vector3f kept(0, 0, 0), combined(7, 7, 7);
    const struct
    {
        const char* name;
        std::vector<CombineInstance> instances;
        bool targetReadable;
        const char* message;
        uint32_t vertexCount;
        Vector3f firstPosition;
    } cases[] = {
        // Refused: the target keeps its own triangle, even after an accepted input.
        {"target among the inputs",
         {Instance(accepted), Instance(target)},
         true,
         "Cannot combine into a mesh that is also in the CombineInstances input: Target",
         3,
         kept},
        {"target not readable",
         {Instance(accepted)},
         false,
         "Cannot combine into mesh that does not allow access: Target",
         3,
         kept},
        {"70,000 vertices",
         {Instance(big), Instance(big)},
         true,
         "Cannot combine 70000 vertices into mesh Target",
         3,
         kept},
        // Skipped: the rest is combined.
        {"null mesh", {Instance(nullptr), Instance(accepted)}, true, "Combine mesh instance 0 is null.", 3, combined},
        {"sub-mesh 7",
         {subMeshSeven, Instance(accepted)},
         true,
         "Submesh index 7 is invalid for mesh Accepted.",
         3,
         combined},
        {"input not readable",
         {Instance(locked), Instance(accepted), Instance(accepted)},
         true,
         "Cannot combine mesh that does not allow access: Locked",
         6,
         combined},
        {"input without its vertices", {Instance(shortBlock)}, true, "Cannot combine mesh: Short", 0, kept},
    };
    for (const auto& c : cases) {
        const std::vector<Vector3f> original = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        target->SetIsReadable(true);
        target->Clear(false);
        target->SetVertices(original.data(), original.size());
        target->SetIsReadable(c.targetReadable);
        const std::string reported = Combine(c.instances, *target);
        EXPECT_NE(reported.find(c.message), std::string::npos) << c.name << "\n" << reported;
        ASSERT_EQ(target->GetVertexCount(), c.vertexCount) << c.name;
        if (c.vertexCount != 0) {
            EXPECT_EQ(Read(*target, &Mesh::GetVertices)[0], c.firstPosition) << c.name;
        }
        EXPECT_STREQ(target->GetName(), "Target") << c.name;
    }
    // An empty mesh is skipped without a word.
    Mesh* empty = NewMesh();
    EXPECT_EQ(Combine({Instance(empty), Instance(accepted)}, *target), "");
    EXPECT_EQ(target->GetVertexCount(), 3u);
}
