#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <cmath>
#include <limits>

TEST(PackedVectorTests, FloatsQuantiseOverTheirRange)
{
    struct Case
    {
        std::vector<float> values;
        int bits;
        bool widen;
        int expectedBits;
        std::vector<uint8_t> bytes;
        std::vector<float> unpacked;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 1.0f}, 8, false, 8, {0, 128, 255}, {0.0f, 128.0f / 255.0f, 1.0f}},
        {{2.5f, 2.5f, 2.5f}, 8, false, 0, {}, {2.5f, 2.5f, 2.5f}},
        {{0.0f, 4.0f}, 10, true, 12, {0x00, 0xF0, 0xFF}, {0.0f, 4.0f}},
        {{0.0f, 0.5f}, 10, true, 9, {0x00, 0xFE, 0x03}, {0.0f, 0.5f}},
        {{-1.0f, 1.0f, 0.0f}, 2, false, 2, {0x2C}, {-1.0f, 1.0f, 1.0f / 3.0f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bits);
        PackedFloatVector vector;
        vector.PackFloats(test.values.data(), 1, sizeof(float), test.values.size(), test.bits, test.widen);
        EXPECT_EQ(vector.m_BitSize, test.expectedBits);
        EXPECT_EQ(vector.m_NumItems, test.values.size());
        EXPECT_EQ(std::vector<uint8_t>(vector.m_Data.begin(), vector.m_Data.end()), test.bytes);
        std::vector<float> unpacked(test.values.size());
        ASSERT_TRUE(vector.UnpackFloats(unpacked.data(), 1, sizeof(float), 0));
        for (size_t index = 0; index < unpacked.size(); ++index)
            EXPECT_NEAR(unpacked[index], test.unpacked[index], 1e-6f);
    }
}

// Found by fuzz/MeshFuzz: vertex data holding NaN and infinities reached an integer cast.
TEST(PackedVectorTests, NonFiniteValuesPackAsTheEndsOfTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> values;
        bool widen;
    };
    const Case cases[] = {{{nan, 1.0f, 2.0f}, false}, {{-inf, 0.0f, inf}, true}, {{nan, nan}, true}, {{inf}, true}};
    for (const Case& test : cases) {
        PackedFloatVector vector;
        vector.PackFloats(test.values.data(), 1, sizeof(float), test.values.size(), 10, test.widen);
        EXPECT_LE(vector.m_BitSize, 32);
        EXPECT_TRUE(vector.IsValid());
        std::vector<float> out(test.values.size());
        EXPECT_TRUE(vector.UnpackFloats(out.data(), 1, sizeof(float), 0));
    }
    PackedFloatVector vector;
    const float values[] = {nan, 1.0f, 2.0f};
    vector.PackFloats(values, 1, sizeof(float), 3, 8, false);
    EXPECT_EQ(vector.m_Start, 1.0f);
    EXPECT_EQ(vector.m_Range, 1.0f);
    EXPECT_EQ(vector.m_Data[0], 0); // NaN packs as the start
}

TEST(PackedVectorTests, FloatUnpackingStaysInsideTheStoredItems)
{
    const float values[] = {1, 2, 3, 4, 5, 6};
    PackedFloatVector vector;
    vector.PackFloats(values, 2, 2 * sizeof(float), 3, 16, false);
    float out[4] = {};
    EXPECT_TRUE(vector.UnpackFloats(out, 2, 2 * sizeof(float), 2, 2));
    EXPECT_NEAR(out[0], 3.0f, 1e-3f);
    EXPECT_NEAR(out[3], 6.0f, 1e-3f);
    EXPECT_FALSE(vector.UnpackFloats(out, 2, 2 * sizeof(float), 4, 2));
    vector.m_Data.resize_uninitialized(vector.m_Data.size() - 1);
    EXPECT_FALSE(vector.IsValid());
    EXPECT_FALSE(vector.UnpackFloats(out, 2, 2 * sizeof(float), 0));
}

TEST(PackedVectorTests, IntegersTakeTheBitLengthOfTheLargest)
{
    struct Case
    {
        std::vector<uint32_t> values;
        int bits;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {{0, 5, 3}, 3, {0xE8, 0x00}},
        {{0, 0}, 0, {}},
        {{1}, 1, {0x01}},
        {{255, 256}, 9, {0xFF, 0x00, 0x02}},
        {{0xFFFFFFFFu, 7}, 32, {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        PackedIntVector vector;
        vector.PackInts(test.values.data(), test.values.size());
        EXPECT_EQ(vector.m_BitSize, test.bits);
        EXPECT_EQ(std::vector<uint8_t>(vector.m_Data.begin(), vector.m_Data.end()), test.bytes);
        std::vector<uint32_t> unpacked(test.values.size());
        vector.UnpackInts(unpacked.data());
        EXPECT_EQ(unpacked, test.values);
    }
}

TEST(PackedVectorTests, QuaternionsKeepTheLargestComponentAndItsSign)
{
    struct Case
    {
        Quaternionf q;
        uint32_t header;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 0, 1}, 3},
        {{0, 0, 0, -1}, 7},
        {{h, 0, 0, h}, 0},
        {{0, -0.8f, 0.6f, 0}, 5},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0},
    };
    for (const Case& test : cases) {
        PackedQuatVector vector;
        vector.PackQuats(&test.q, 1);
        ASSERT_EQ(vector.m_Data.size(), 4u);
        EXPECT_EQ(vector.m_Data[0] & 7u, test.header);
        Quaternionf out;
        vector.UnpackQuats(&out);
        for (int component = 0; component < 4; ++component)
            EXPECT_NEAR(out[component], test.q[component], 0.005f);
    }
    // Components whose squares sum above 1 give a largest component of 0, never NaN.
    PackedQuatVector vector;
    vector.m_NumItems = 1;
    vector.m_Data.resize_initialized(4, 0xFF);
    Quaternionf out;
    vector.UnpackQuats(&out);
    EXPECT_EQ(out.w, -0.0f);
    EXPECT_FALSE(std::isnan(out.w));
}

using CompressedMeshTests = MeshTest;

namespace {
void MakeSkinnedMesh(Mesh& mesh, const std::vector<BoneInfluence>& skin)
{
    VertexData& data = mesh.GetVertexData();
    ASSERT_TRUE(data.Resize(uint32_t(skin.size()), 0x01, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
    for (uint32_t vertex = 0; vertex < skin.size(); ++vertex)
        (mesh.GetVertexBegin() + vertex).Set(Vector3f(float(vertex), 0, 0));
    mesh.GetSharedData().skin.assign(skin.data(), skin.data() + skin.size());
}
} // namespace

TEST_F(CompressedMeshTests, WeightsCodeInThirtyFirstsAndDecodeToTheSameSkin)
{
    struct Case
    {
        BoneInfluence influence;
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        BoneInfluence decoded;
    };
    const Case cases[] = {
        {{{0.5f, 0.5f, 0, 0}, {3, 4, 0, 0}}, {15, 16}, {3, 4}, {{15 / 31.0f, 16 / 31.0f, 0, 0}, {3, 4, 0, 0}}},
        {{{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 4}},
         {7, 7, 7},
         {1, 2, 3, 4},
         {{7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}, {1, 2, 3, 4}}},
        {{{0, 0, 0, 0}, {6, 7, 8, 9}}, {31}, {6}, {{1, 0, 0, 0}, {6, 0, 0, 0}}},
        {{{0.3f, 0.2f, 0, 0}, {1, 2, 0, 0}}, {9, 22}, {1, 2}, {{9 / 31.0f, 22 / 31.0f, 0, 0}, {1, 2, 0, 0}}},
        {{{1, 0, 0, 0.0001f}, {5, 0, 0, 9}}, {31}, {5}, {{1, 0, 0, 0}, {5, 0, 0, 0}}},
    };
    for (const Case& test : cases) {
        Mesh* mesh = NewMesh();
        MakeSkinnedMesh(*mesh, {test.influence});
        CompressedMesh compressed;
        compressed.Compress(*mesh, GetMeshCompressionSettings(1));
        std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
        compressed.m_Weights.UnpackInts(weights.data());
        compressed.m_BoneIndices.UnpackInts(bones.data());
        EXPECT_EQ(weights, test.weights);
        EXPECT_EQ(bones, test.bones);

        Mesh* read = NewMesh();
        ASSERT_TRUE(compressed.Decompress(*read));
        ASSERT_EQ(read->GetSharedData().skin.size(), 1u);
        const BoneInfluence& decoded = read->GetSharedData().skin[0];
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_NEAR(decoded.weight[slot], test.decoded.weight[slot], 1e-6f);
            EXPECT_EQ(decoded.boneIndex[slot], test.decoded.boneIndex[slot]);
        }
    }
}

TEST_F(CompressedMeshTests, MeshRoundTripsThroughItsCompressedForm)
{
    Mesh* mesh = NewMesh();
    VertexData& data = mesh->GetVertexData();
    const uint32_t channels = 0x01 | 0x02 | 0x04 | 0x08 | 0x80;
    ASSERT_TRUE(data.Resize(3, channels, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    const Vector3f normals[] = {{0.6f, 0.8f, 0}, {0, 0, -1}, {0.6f, 0, 0.8f}};
    for (uint32_t vertex = 0; vertex < 3; ++vertex) {
        (mesh->GetVertexBegin() + vertex).Set(Vector3f(float(vertex), 2.0f * float(vertex), -1.0f));
        (mesh->GetNormalBegin() + vertex).Set(normals[vertex]);
        (mesh->GetTangentBegin() + vertex).Set(Vector4f{1, 0, 0, vertex == 1 ? -1.0f : 1.0f});
        (mesh->GetColorBegin() + vertex).Set(vertex == 0 ? 0xFF0000FFu : 0x00FF00FFu);
        (mesh->GetUVAccessor(0) + vertex).Set(Vector2f(0.5f * float(vertex), 0.25f));
    }
    const uint16_t indices[] = {0, 1, 2};
    mesh->GetSharedData().indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices),
                                             reinterpret_cast<const uint8_t*>(indices) + 6);
    CompressedMesh compressed;
    compressed.Compress(*mesh, GetMeshCompressionSettings(1));
    EXPECT_EQ(compressed.m_UVInfo, 0x5u);
    EXPECT_TRUE(compressed.IsValid());

    Mesh* read = NewMesh();
    ASSERT_TRUE(compressed.Decompress(*read));
    EXPECT_EQ(read->GetVertexData().GetChannelMask(), channels);
    EXPECT_EQ(read->GetIndexCount(), 3u);
    for (uint32_t vertex = 0; vertex < 3; ++vertex) {
        EXPECT_NEAR((read->GetVertexBegin() + vertex).Get().y, 2.0f * float(vertex), 1e-4f);
        const Vector3f normal = (read->GetNormalBegin() + vertex).Get();
        EXPECT_NEAR(normal.x, normals[vertex].x, 0.01f);
        EXPECT_NEAR(normal.z, normals[vertex].z, 0.1f);
        EXPECT_EQ((read->GetTangentBegin() + vertex).Get().w, vertex == 1 ? -1.0f : 1.0f);
        EXPECT_EQ((read->GetColorBegin() + vertex).Get(), vertex == 0 ? 0xFF0000FFu : 0x00FF00FFu);
        EXPECT_NEAR((read->GetUVAccessor(0) + vertex).Get().x, 0.5f * float(vertex), 1e-4f);
    }
}

TEST_F(CompressedMeshTests, OldDataWithoutUVInfoAndFloatColours)
{
    CompressedMesh compressed;
    const float positions[] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
    const float uvs[] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    compressed.m_UV.PackFloats(uvs, 1, 4, 8, 10, false);
    const float colors[] = {-1, 0, 2, 1, 0.5f, 0.5f, 0.5f, 1};
    compressed.m_FloatColors.PackFloats(colors, 4, 16, 2, 8, false);
    Mesh* mesh = NewMesh();
    ASSERT_TRUE(compressed.Decompress(*mesh));
    const VertexData& data = mesh->GetVertexData();
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).dimension, 2);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0 + 1).dimension, 2);
    EXPECT_NEAR((mesh->GetUVAccessor(1) + 1).Get().y, 0.7f, 1e-3f);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    Vector4f color[2];
    mesh->GetColors(color);
    EXPECT_NEAR(color[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(color[0].z, 2.0f, 1e-6f);
}

TEST_F(CompressedMeshTests, CorruptDataIsRefusedAndTheMeshKeptAsItWas)
{
    auto valid = [] {
        CompressedMesh compressed;
        const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        compressed.m_Vertices.PackFloats(positions, 3, 12, 3, 16, false);
        const float normals[] = {0, 0, 0, 0, 0, 0};
        compressed.m_Normals.PackFloats(normals, 2, 8, 3, 8, false);
        const uint32_t signs[] = {1, 1, 1};
        compressed.m_NormalSigns.PackInts(signs, 3);
        const uint16_t indices[] = {0, 1, 2};
        compressed.m_Triangles.PackInts(indices, 3);
        return compressed;
    };
    using Breaker = void (*)(CompressedMesh&);
    const Breaker breakers[] = {
        [](CompressedMesh& c) { c.m_Normals.m_NumItems = 9; },
        [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 33; },
        [](CompressedMesh& c) { c.m_Vertices.m_Data.resize_uninitialized(c.m_Vertices.m_Data.size() - 1); },
        [](CompressedMesh& c) {
            const uint16_t indices[] = {0, 1, 3};
            c.m_Triangles.PackInts(indices, 3);
        },
        [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 10; },
        [](CompressedMesh& c) { c.m_UVInfo = 0x7; },
        [](CompressedMesh& c) {
            const uint32_t weights[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
            c.m_Weights.PackInts(weights, 10);
            const uint32_t bones[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            c.m_BoneIndices.PackInts(bones, 12);
        },
        [](CompressedMesh& c) {
            const uint32_t weights[] = {10, 10};
            c.m_Weights.PackInts(weights, 2);
        },
        [](CompressedMesh& c) {
            c.m_Triangles.m_NumItems = kMaxCompressedItemCount + 1;
            c.m_Triangles.m_BitSize = 0;
        },
    };
    ASSERT_TRUE(valid().IsValid());
    int index = 0;
    for (Breaker breaker : breakers) {
        SCOPED_TRACE(index++);
        CompressedMesh compressed = valid();
        breaker(compressed);
        Mesh* mesh = NewMesh();
        SetPositions(*mesh, {{5, 5, 5}});
        SetIndices(*mesh, {0, 0, 0});
        ReportCapture capture;
        EXPECT_FALSE(compressed.Decompress(*mesh));
        EXPECT_TRUE(capture.Contains("Corrupt compressed mesh"));
        EXPECT_EQ(mesh->GetVertexCount(), 1u);
        EXPECT_EQ(mesh->GetVertexBegin().Get(), Vector3f(5, 5, 5));
        EXPECT_EQ(mesh->GetIndexCount(), 3u);
    }
}

TEST(CompressedAnimationCurveTests, QuaternionCurvesRoundTripWithSharedOrSeparateSlopes)
{
    for (bool separate : {false, true}) {
        AnimationCurve<Quaternionf> curve;
        Keyframe<Quaternionf> first(0.0f, Quaternionf(0, 0, 0, 1));
        Keyframe<Quaternionf> second(1.25f, Quaternionf(0, 0.6f, 0, 0.8f));
        second.inSlope = Quaternionf(0, 0.5f, 0, -0.25f);
        second.outSlope = separate ? Quaternionf(0, -0.5f, 0, 0.25f) : second.inSlope;
        const Keyframe<Quaternionf> keys[] = {first, second};
        curve.AssignKeys(keys, keys + 2);
        curve.SetPreInfinity(kInfinityRepeat);
        curve.SetPostInfinity(kInfinityPingPong);

        CompressedAnimationCurve compressed;
        compressed.CompressQuaternionCurve(curve);
        EXPECT_EQ(compressed.m_Slopes.m_NumItems, separate ? 16u : 8u);
        std::vector<uint32_t> times(2);
        compressed.m_Times.UnpackInts(times.data());
        EXPECT_EQ(times, (std::vector<uint32_t>{0, 125}));

        AnimationCurve<Quaternionf> read;
        ASSERT_TRUE(compressed.DecompressQuaternionCurve(read));
        ASSERT_EQ(read.GetKeyCount(), 2);
        EXPECT_NEAR(read.GetKey(1).time, 1.25f, 1e-6f);
        EXPECT_NEAR(read.GetKey(1).value.y, 0.6f, 0.005f);
        EXPECT_NEAR(read.GetKey(1).outSlope.y, separate ? -0.5f : 0.5f, 0.02f);
        EXPECT_EQ(read.GetPreInfinity(), kInfinityRepeat);
        EXPECT_EQ(read.GetPostInfinity(), kInfinityPingPong);

        // Counts that do not agree leave the curve alone.
        compressed.m_Times.m_NumItems = 3;
        EXPECT_FALSE(compressed.DecompressQuaternionCurve(read));
        EXPECT_EQ(read.GetKeyCount(), 2);
    }
}
