#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/VertexData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace BatchVertexTesting {
constexpr uint32_t P = 1u << kShaderChannelVertex;
constexpr uint32_t N = 1u << kShaderChannelNormal;
constexpr uint32_t C = 1u << kShaderChannelColor;
constexpr uint32_t UV0 = 1u << kShaderChannelTexCoord0;
constexpr uint32_t UV1 = 1u << kShaderChannelTexCoord1;
constexpr uint32_t T = 1u << kShaderChannelTangent;
constexpr uint32_t kMeshColor = 0x11223344u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint8_t kGuard = 0xCD;

uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

std::vector<uint32_t> Words(std::initializer_list<float> values)
{
    std::vector<uint32_t> words;
    for (float value : values)
        words.push_back(Word(value));
    return words;
}

void WriteFloats(VertexData& mesh, int channel, uint32_t vertex, std::initializer_list<float> values)
{
    uint32_t stride = 0;
    uint8_t* bytes = mesh.GetChannelData(channel, vertex, stride);
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, values.begin(), values.size() * sizeof(float));
}

// Three vertices: vertex i at (i, 1, 1), normal (0, 0, 1), colour kMeshColor, coordinates (0.5, 0.25) and
// (0.75, 0.125), tangent (1, 0, 0, -1); only the listed channels.
void MakeMesh(VertexData& mesh, uint32_t channels, const VertexChannelFormats& formats = kDefaultChannelFormats)
{
    ASSERT_TRUE(mesh.Resize(3, channels, 0, kDefaultStreamsLayout, formats));
    for (uint32_t vertex = 0; vertex < 3; ++vertex) {
        if (formats.channels[kShaderChannelVertex].format == kChannelFormatFloat)
            WriteFloats(mesh, kShaderChannelVertex, vertex, {float(vertex), 1.0f, 1.0f});
        if (channels & N)
            WriteFloats(mesh, kShaderChannelNormal, vertex, {0.0f, 0.0f, 1.0f});
        if (channels & UV0)
            WriteFloats(mesh, kShaderChannelTexCoord0, vertex, {0.5f, 0.25f});
        if (channels & UV1)
            WriteFloats(mesh, kShaderChannelTexCoord1, vertex, {0.75f, 0.125f});
        if (channels & T)
            WriteFloats(mesh, kShaderChannelTangent, vertex, {1.0f, 0.0f, 0.0f, -1.0f});
        if (channels & C) {
            uint32_t stride = 0;
            std::memcpy(mesh.GetChannelData(kShaderChannelColor, vertex, stride), &kMeshColor, 4);
        }
    }
}

// T(1, 2, 3) * S(2, 3, 4): non-uniform, so the inverse transpose differs from the 3x3.
Matrix4x4f World()
{
    Matrix4x4f world;
    world.SetTRS(Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(2, 3, 4));
    return world;
}

struct KernelCase
{
    const char* name;
    uint32_t meshChannels;
    uint32_t batchChannels;
    uint32_t flags;
    // The words after the position, the same for every vertex.
    std::vector<uint32_t> rest;
};

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> words;
    for (const std::vector<uint32_t>& part : parts)
        words.insert(words.end(), part.begin(), part.end());
    return words;
}

const std::vector<uint32_t> kNormal = Words({0, 0, 4});            // (0, 0, 1) through the 3x3
const std::vector<uint32_t> kInverseNormal = Words({0, 0, 0.25f}); // through its inverse transpose
const std::vector<uint32_t> kUV = Words({0.5f, 0.25f});
const std::vector<uint32_t> kTangent = Words({2, 0, 0, -1});       // w copied
const std::vector<uint32_t> kDefaultTangent = Words({2, 0, 0, 1}); // the first column, w = 1
const std::vector<uint32_t> kDefaultUV = Words({0, 0});

// One row per member of the kernel family (defaults, normal, tangent), plus the normal matrix choice.
const KernelCase kKernelCases[] = {
    {"PositionAndBlock", P | C | UV0, P | C | UV0, 0, Join({{kMeshColor}, kUV})},
    {"Normal", P | N | UV0, P | N | UV0, 0, Join({kNormal, kUV})},
    {"NormalInverseTranspose", P | N | UV0, P | N | UV0, kBatchInverseTransposeNormals, Join({kInverseNormal, kUV})},
    {"Tangent", P | UV0 | T, P | UV0 | T, 0, Join({kUV, kTangent})},
    {"NormalAndTangent", P | N | UV0 | T, P | N | UV0 | T, 0, Join({kNormal, kUV, kTangent})},
    {"DefaultsOnly", P | UV0, P | UV0, kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTangent,
     Join({kNormal, {kWhite}, kUV, kDefaultTangent})},
    {"DefaultNormalInverseTranspose", P | UV0, P | UV0, kBatchDefaultNormal | kBatchInverseTransposeNormals,
     Join({kInverseNormal, kUV})},
    {"DefaultsWithNormal", P | N | UV0, P | N | UV0, kBatchDefaultColor | kBatchDefaultTangent,
     Join({kNormal, {kWhite}, kUV, kDefaultTangent})},
    {"DefaultsWithTangent", P | UV0 | T, P | UV0 | T, kBatchDefaultNormal | kBatchDefaultColor,
     Join({kNormal, {kWhite}, kUV, kTangent})},
    // The default coordinates go after the copied colour, where the batch layout puts them.
    {"DefaultsWithNormalAndTangent", P | N | C | T, P | N | C | T, kBatchDefaultTexCoord0,
     Join({kNormal, {kMeshColor}, kDefaultUV, kTangent})},
    // A default for a channel the batch carries is not written twice; a channel the batch leaves out is not read.
    {"DefaultOfACarriedChannelIsIgnored", P | N | C | UV0, P | N | UV0, kBatchDefaultNormal, Join({kNormal, kUV})},
};

class BatchVertexKernelTest : public testing::TestWithParam<KernelCase>
{
};

TEST_P(BatchVertexKernelTest, WritesTheBatchedVertexInOrder)
{
    const KernelCase& test = GetParam();
    VertexData mesh;
    MakeMesh(mesh, test.meshChannels);
    const uint32_t vertexBytes = uint32_t(3 + test.rest.size()) * 4;
    BatchVertexSource source;
    ASSERT_EQ(GetBatchVertexSource(mesh, 1, 2, test.batchChannels, test.flags, source), vertexBytes);

    std::vector<uint8_t> out(vertexBytes * 2 + 16, kGuard);
    ASSERT_EQ(AppendBatchVertices(out.data(), World(), mesh, 1, 2, test.batchChannels, test.flags), 2);
    for (int vertex = 0; vertex < 2; ++vertex) {
        std::vector<uint32_t> expected = Join({Words({2.0f * float(vertex + 1) + 1.0f, 5, 7}), test.rest});
        std::vector<uint32_t> written(expected.size());
        std::memcpy(written.data(), out.data() + vertex * vertexBytes, vertexBytes);
        EXPECT_EQ(written, expected) << "vertex " << vertex;
    }
    for (size_t byte = vertexBytes * 2; byte < out.size(); ++byte)
        ASSERT_EQ(out[byte], kGuard) << "written past the vertices at " << byte;
}

INSTANTIATE_TEST_SUITE_P(Kernels, BatchVertexKernelTest, testing::ValuesIn(kKernelCases),
                         [](const testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

TEST(BatchVertexSourceTests, RangesAndLayoutsTheKernelsCannotReadAreRefused)
{
    VertexData mesh;
    MakeMesh(mesh, P | N | C | UV0 | UV1);
    BatchVertexSource source;
    EXPECT_EQ(GetBatchVertexSource(mesh, 0, 3, P | N | UV0, 0, source), 32u);
    EXPECT_EQ(GetBatchVertexSource(mesh, 1, 3, P | N, 0, source), 0u) << "past the last vertex";
    EXPECT_EQ(GetBatchVertexSource(mesh, -1, 2, P | N, 0, source), 0u);
    EXPECT_EQ(GetBatchVertexSource(mesh, 0, 3, P | T, 0, source), 0u) << "a batch channel the mesh lacks";
    EXPECT_EQ(GetBatchVertexSource(mesh, 0, 3, P | C | UV1, 0, source), 0u) << "a block with a gap";
    std::vector<uint8_t> out(256, kGuard);
    EXPECT_EQ(AppendBatchVertices(out.data(), World(), mesh, 2, 2, P, 0), 0);
    EXPECT_EQ(out[0], kGuard);

    // Positions, normals and tangents are read as floats only.
    VertexChannelFormats halfNormals = kDefaultChannelFormats;
    halfNormals.channels[kShaderChannelNormal] = {kChannelFormatHalf, 4};
    VertexData half;
    MakeMesh(half, P | N, halfNormals);
    EXPECT_EQ(GetBatchVertexSource(half, 0, 3, P | N, 0, source), 0u);
    EXPECT_EQ(GetBatchVertexSource(half, 0, 3, P, 0, source), 12u);
    VertexData none;
    EXPECT_EQ(GetBatchVertexSource(none, 0, 0, P, 0, source), 0u);
}

struct RebaseCase
{
    const char* name;
    std::vector<uint16_t> source;
    int firstVertex;
    int batchVertexCount;
    bool strip;
    std::vector<uint16_t> expected; // after the previous last index 7
};

const RebaseCase kRebaseCases[] = {
    {"TrianglesMoveUp", {0, 1, 2, 2, 1}, 0, 5, false, {5, 6, 7, 7, 6}},
    {"NegativeDelta", {10, 11, 12, 13, 14}, 10, 2, false, {2, 3, 4, 5, 6}},
    // No carry or borrow crosses from one index into the next.
    {"WrapsAtSixteenBits", {0, 1, 0x8000, 0xFFFF, 5}, 2, 0, false, {0xFFFE, 0xFFFF, 0x7FFE, 0xFFFD, 3}},
    {"TopBitsCarryWithinEachIndex", {0x7FFF, 0x8000, 0xFFF0, 0x0010}, 0, 0x10, false, {0x800F, 0x8010, 0, 0x20}},
    {"FirstStripOddRepeatsItsLast", {1, 2, 3}, 1, 0, true, {0, 1, 2, 2}},
    {"JoinedStrip", {0, 1, 2, 3}, 0, 4, true, {7, 4, 4, 5, 6, 7}},
    {"JoinedOddStrip", {0, 1, 2}, 0, 4, true, {7, 4, 4, 5, 6, 6}},
    {"Empty", {}, 0, 4, true, {}},
};

class RebaseBatchIndicesTest : public testing::TestWithParam<RebaseCase>
{
};

TEST_P(RebaseBatchIndicesTest, CopiesMovedIndicesWithStripJoins)
{
    const RebaseCase& test = GetParam();
    std::vector<uint16_t> out(16, 0xAAAA);
    out[0] = 7;
    const int count = static_cast<int>(test.source.size());
    const int written = RebaseBatchIndices(out.data() + 1, test.source.data(), count, test.firstVertex,
                                           test.batchVertexCount, test.strip);
    ASSERT_EQ(written, static_cast<int>(test.expected.size()));
    EXPECT_EQ(written, GetRebasedBatchIndexCount(count, test.batchVertexCount, test.strip));
    EXPECT_EQ(std::vector<uint16_t>(out.begin() + 1, out.begin() + 1 + written), test.expected);
    EXPECT_EQ(out[1 + written], 0xAAAA);
}

INSTANTIATE_TEST_SUITE_P(Indices, RebaseBatchIndicesTest, testing::ValuesIn(kRebaseCases),
                         [](const testing::TestParamInfo<RebaseCase>& info) { return info.param.name; });

TEST(SpriteChunkTests, SpritesAreWrittenWithTheirNormalTangentAndColour)
{
    // T(1, 2, 3) * R(90 degrees about z) * S(2): the normal matrix is the rotation alone.
    const float half = std::sqrt(0.5f);
    Matrix4x4f world;
    world.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, half, half), Vector3f(2, 2, 2));
    const SpriteVertex vertices[2] = {{{1, 0, 0}, {0.25f, 0.5f}}, {{0, 0, 0}, {1, 1}}};
    const uint16_t indices[3] = {0, 1, 1};
    const uint32_t color = 0x80402010u;

    const uint32_t channels = P | N | C | UV0 | T;
    ASSERT_EQ(GetSpriteChunkVertexSize(channels), 52u);
    std::vector<uint8_t> vertexBytes(2 * 52 + 8, kGuard);
    std::vector<uint16_t> indexWords(8, 0xAAAA);
    uint8_t* vertexWrite = vertexBytes.data();
    uint16_t* indexWrite = indexWords.data();
    AppendSpriteToChunk(vertexWrite, indexWrite, channels, world, vertices, 2, indices, 3, color, 4);
    EXPECT_EQ(vertexWrite, vertexBytes.data() + 104);
    EXPECT_EQ(indexWrite, indexWords.data() + 3);
    EXPECT_EQ(std::vector<uint16_t>(indexWords.begin(), indexWords.begin() + 4),
              (std::vector<uint16_t>{4, 5, 5, 0xAAAA}));
    EXPECT_EQ(vertexBytes[104], kGuard);

    std::vector<uint32_t> first(13);
    std::memcpy(first.data(), vertexBytes.data(), 52);
    const std::vector<uint32_t> expected =
        Join({Words({1, 4, 3}), Words({0, 0, -1}), {color}, Words({0.25f, 0.5f}), Words({0, 1, 0, -1})});
    for (size_t word = 0; word < expected.size(); ++word) {
        float got, want;
        std::memcpy(&got, &first[word], 4);
        std::memcpy(&want, &expected[word], 4);
        if (word == 6)
            EXPECT_EQ(first[word], color);
        else
            EXPECT_NEAR(got, want, 1e-5f) << "word " << word;
    }

    // Without normal and tangent, and with base vertex 0: the indices are copied as they are.
    std::vector<uint8_t> plain(2 * 24, kGuard);
    vertexWrite = plain.data();
    indexWrite = indexWords.data();
    AppendSpriteToChunk(vertexWrite, indexWrite, P | C | UV0, world, vertices, 2, indices, 3, color, 0);
    EXPECT_EQ(vertexWrite, plain.data() + 48);
    EXPECT_EQ(std::vector<uint16_t>(indexWords.begin(), indexWords.begin() + 3), (std::vector<uint16_t>{0, 1, 1}));
    uint32_t secondColor;
    std::memcpy(&secondColor, plain.data() + 24 + 12, 4);
    EXPECT_EQ(secondColor, color);
}
} // namespace BatchVertexTesting
