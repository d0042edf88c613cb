#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinJob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace skin_job_tests {

// A first stream of position (0), normal (12) and tangent (24): what a skinned mesh keeps.
constexpr int kStridePNT = 40;
constexpr int kNormalOffset = 12;
constexpr int kTangentOffset = 24;

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    return m.SetTranslate(Vector3f(x, y, z));
}

// A matrix with rotation, scale and translation, different for each seed.
Matrix4x4f Arbitrary(int seed)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = std::sin(float(seed * 16 + i) * 0.37f) * 2.0f;
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

struct Vertex
{
    float position[3];
    float normal[3];
    float tangent[4];
};
static_assert(sizeof(Vertex) == kStridePNT);

std::vector<uint8_t> MakeVertices(int count, int stride)
{
    std::vector<uint8_t> bytes(size_t(count) * size_t(stride));
    for (size_t i = 0; i < bytes.size() / sizeof(float); ++i) {
        const float value = std::cos(float(i) * 0.71f) * 3.0f;
        std::memcpy(bytes.data() + i * sizeof(float), &value, sizeof(float));
    }
    return bytes;
}

// The formula itself: the sixteen elements blended, then the vector transformed.
Vector3f Expected(const Matrix4x4f* bones, const BoneInfluence& influence, int bonesPerVertex, const float* v,
                  bool point)
{
    Matrix4x4f m;
    for (int e = 0; e < 16; ++e) {
        float sum = 0.0f;
        for (int b = 0; b < bonesPerVertex; ++b) {
            const float weight = bonesPerVertex == 1 ? 1.0f : influence.weight[b];
            sum += weight * bones[influence.boneIndex[b]][e];
        }
        m[e] = sum;
    }
    Vector3f out;
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2] + (point ? m.Get(row, 3) : 0.0f);
    return out;
}

void ExpectNear(const float* actual, const Vector3f& expected, const char* what, int vertex)
{
    const float tolerance = 1e-5f * std::max(1.0f, Magnitude(expected));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " of vertex " << vertex << ", component " << c;
}

struct KernelCase
{
    SkinLayout layout;
    int bonesPerVertex;
};

class SkinKernels : public testing::TestWithParam<KernelCase>
{
};

TEST_P(SkinKernels, MatchTheBlendThenTransformFormula)
{
    const auto [layout, bonesPerVertex] = GetParam();
    const int stride = layout == kSkinLayoutPNT ? kStridePNT : layout == kSkinLayoutPN ? 24 : 12;
    constexpr int kCount = 7;
    constexpr int kBones = 5;
    Matrix4x4f bones[kBones];
    for (int b = 0; b < kBones; ++b)
        bones[b] = Arbitrary(b + 1);
    std::vector<BoneInfluence> skin(kCount);
    std::vector<BoneInfluence2> skin2(kCount);
    std::vector<int32_t> skin1(kCount);
    for (int v = 0; v < kCount; ++v) {
        skin[v] = {{0.4f, 0.3f, 0.2f, 0.1f}, {v % kBones, (v + 1) % kBones, (v + 3) % kBones, (v + 4) % kBones}};
        skin2[v] = {{0.75f, 0.25f}, {skin[v].boneIndex[0], skin[v].boneIndex[1]}};
        skin1[v] = skin[v].boneIndex[0];
    }
    const void* influences = bonesPerVertex == 4   ? static_cast<const void*>(skin.data())
                             : bonesPerVertex == 2 ? static_cast<const void*>(skin2.data())
                                                   : static_cast<const void*>(skin1.data());
    const std::vector<uint8_t> source = MakeVertices(kCount, stride);
    std::vector<uint8_t> destination(source.size(), 0xCD);
    SkinKernel kernel = GetSkinKernel(layout, bonesPerVertex);
    ASSERT_NE(kernel, nullptr);
    kernel(source.data(), kCount, kNormalOffset, kTangentOffset, stride, destination.data(), stride, bones, influences);

    for (int v = 0; v < kCount; ++v) {
        BoneInfluence influence = skin[v];
        if (bonesPerVertex == 2)
            influence = {{skin2[v].weight[0], skin2[v].weight[1], 0, 0},
                         {skin2[v].boneIndex[0], skin2[v].boneIndex[1], 0, 0}};
        const auto* in = reinterpret_cast<const float*>(source.data() + size_t(v) * stride);
        const auto* out = reinterpret_cast<const float*>(destination.data() + size_t(v) * stride);
        ExpectNear(out, Expected(bones, influence, bonesPerVertex, in, true), "position", v);
        if (layout >= kSkinLayoutPN)
            ExpectNear(out + 3, Expected(bones, influence, bonesPerVertex, in + 3, false), "normal", v);
        if (layout == kSkinLayoutPNT) {
            ExpectNear(out + 6, Expected(bones, influence, bonesPerVertex, in + 6, false), "tangent", v);
            EXPECT_EQ(out[9], in[9]) << "the tangent's w is copied, vertex " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayoutAndBoneCount, SkinKernels,
                         testing::Values(KernelCase{kSkinLayoutP, 1}, KernelCase{kSkinLayoutP, 2},
                                         KernelCase{kSkinLayoutP, 4}, KernelCase{kSkinLayoutPN, 1},
                                         KernelCase{kSkinLayoutPN, 2}, KernelCase{kSkinLayoutPN, 4},
                                         KernelCase{kSkinLayoutPNT, 1}, KernelCase{kSkinLayoutPNT, 2},
                                         KernelCase{kSkinLayoutPNT, 4}));

// A job over caller-owned arrays; the matrices and weights live in the job's block.
struct JobHolder
{
    SkinJob* job = nullptr;
    explicit JobHolder(int bones, int blends) : job(AllocateSkinJob(bones, blends)) { job->freeAfterRun = false; }
    ~JobHolder() { ReleaseSkinJob(job); }
};

TEST(SkinJob, HalfWeightsOnTwoMovingBonesMeetHalfWay)
{
    JobHolder holder(2, 0);
    SkinJob& job = *holder.job;
    job.skinMatrices[0] = Translation(1, 0, 0);
    job.skinMatrices[1] = Translation(0, 1, 0);
    const BoneInfluence2 influence{{0.5f, 0.5f}, {0, 1}};
    const float source[3] = {1, 0, 0};
    float destination[3] = {};
    job.bonesPerVertex = 2;
    job.boneInfluences = &influence;
    job.boneCount = 2;
    job.source = reinterpret_cast<const uint8_t*>(source);
    job.destination = reinterpret_cast<uint8_t*>(destination);
    job.sourceStride = job.destinationStride = 12;
    job.vertexCount = 1;
    RunSkinJob(job);
    EXPECT_FLOAT_EQ(destination[0], 1.5f);
    EXPECT_FLOAT_EQ(destination[1], 0.5f);
    EXPECT_FLOAT_EQ(destination[2], 0.0f);
}

TEST(SkinJob, AOneVertexStreamIsSkinnedThroughLocalBuffersWithoutTouchingPastIt)
{
    // Exactly one vertex on the heap: a 16-byte access past it shows under the address sanitizer.
    for (const int stride : {12, 24, 40}) {
        const SkinLayout layout = stride == 40 ? kSkinLayoutPNT : stride == 24 ? kSkinLayoutPN : kSkinLayoutP;
        std::vector<uint8_t> source = MakeVertices(1, stride);
        std::vector<uint8_t> destination(size_t(stride), 0);
        const Matrix4x4f bone = Translation(0, 0, 2);
        const int32_t index = 0;
        GetSkinKernel(layout, 1)(source.data(), 1, kNormalOffset, kTangentOffset, stride, destination.data(), stride,
                                 &bone, &index);
        float in[10], out[10];
        std::memcpy(in, source.data(), size_t(stride));
        std::memcpy(out, destination.data(), size_t(stride));
        EXPECT_FLOAT_EQ(out[2], in[2] + 2.0f) << stride;
        for (int c = 3; c < stride / 4; ++c)
            EXPECT_EQ(out[c], in[c]) << "stride " << stride << ", float " << c;
    }
}

TEST(SkinJob, AQualityWithoutAKernelCopiesTheUnskinnedStream)
{
    JobHolder holder(1, 0);
    SkinJob& job = *holder.job;
    job.skinMatrices[0] = Translation(5, 5, 5);
    const int32_t index = 0;
    const float source[6] = {1, 2, 3, 4, 5, 6};
    float destination[6] = {};
    job.bonesPerVertex = 3;
    job.boneInfluences = &index;
    job.boneCount = 1;
    job.source = reinterpret_cast<const uint8_t*>(source);
    job.destination = reinterpret_cast<uint8_t*>(destination);
    job.sourceStride = job.destinationStride = 12;
    job.vertexCount = 2;
    RunSkinJob(job);
    EXPECT_EQ(std::memcmp(source, destination, sizeof(source)), 0);
}

TEST(SkinJob, TheBlockHoldsAlignedMatricesAndAtLeastOneSlot)
{
    JobHolder none(0, 0);
    EXPECT_NE(none.job->skinMatrices, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(none.job) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(none.job->skinMatrices) % 64, 0u);
    EXPECT_TRUE(none.job->freeAfterRun == false);
    JobHolder three(3, 2);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(three.job->blendShapeWeights) -
                  reinterpret_cast<uint8_t*>(three.job->skinMatrices),
              ptrdiff_t(3 * sizeof(Matrix4x4f)));
}

// Blend shapes over positions only: each frame moves vertex `index` by (frame + 1) along x.
struct ShapeSet
{
    BlendShapeData data;

    // One channel of the frames' full weights; each frame moves the given vertex by its own delta.
    void AddChannel(const std::vector<float>& fullWeights, uint32_t index)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = int32_t(data.shapes.size());
        channel.frameCount = int32_t(fullWeights.size());
        for (size_t f = 0; f < fullWeights.size(); ++f) {
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(data.vertices.size());
            shape.vertexCount = 1;
            BlendShapeVertex vertex;
            vertex.vertex = Vector3f(float(f + 1), 0, 0);
            vertex.index = index;
            data.vertices.push_back(vertex);
            data.shapes.push_back(shape);
            data.fullWeights.push_back(fullWeights[f]);
        }
        data.channels.push_back(channel);
    }
};

std::vector<float> Blend(const ShapeSet& shapes, const std::vector<float>& weights, int vertexCount = 2)
{
    JobHolder holder(0, int(weights.size()));
    SkinJob& job = *holder.job;
    std::vector<float> source(size_t(vertexCount) * 3, 0.0f);
    std::vector<float> destination(source.size(), -1.0f);
    job.source = reinterpret_cast<const uint8_t*>(source.data());
    job.destination = reinterpret_cast<uint8_t*>(destination.data());
    job.sourceStride = job.destinationStride = 12;
    job.vertexCount = vertexCount;
    job.blendShapes = &shapes.data;
    job.activeBlendShapeCount = int32_t(weights.size());
    std::memcpy(job.blendShapeWeights, weights.data(), weights.size() * sizeof(float));
    RunSkinJob(job);
    return destination;
}

TEST(BlendShapes, FramesApplyByTheirSegmentsAndTheWeightIsLimitedToOne)
{
    struct Case
    {
        std::vector<float> fullWeights;
        float weight;
        float expectedX; // frame f moves x by f + 1
    };
    const Case cases[] = {
        {{100}, 50, 0.5f},      // below the first frame: a share of it
        {{100}, 200, 1.0f},     // one frame past its full weight: applied at 1
        {{100}, 0.0001f, 0.0f}, // at the threshold: inactive
        {{50, 100}, 75, 0.5f * 1 + 0.5f * 2},
        {{50, 100}, 150, 2.0f}, // past the last frame: the first frame's weight is negative and skipped
        {{50, 100}, 25, 0.5f},  // below the first frame of two
        {{10, 20, 40}, 30, 0.5f * 2 + 0.5f * 3},
        {{50, 50}, 50, 2.0f}, // two frames at one full weight: the later one, without dividing by zero
    };
    for (const Case& c : cases) {
        ShapeSet shapes;
        shapes.AddChannel(c.fullWeights, 1);
        const std::vector<float> out = Blend(shapes, {c.weight});
        EXPECT_NEAR(out[3], c.expectedX, 1e-6f) << "weight " << c.weight << " over " << c.fullWeights.size();
        EXPECT_EQ(out[0], 0.0f) << "vertex 0 is untouched";
    }
}

TEST(BlendShapes, StoredVerticesFramesAndChannelsOutsideTheirListsAreSkipped)
{
    ShapeSet shapes;
    shapes.AddChannel({100}, 7); // names a vertex past the count
    shapes.AddChannel({100}, 0);
    shapes.AddChannel({100}, 1);
    shapes.data.channels[1].frameCount = 5;   // reaches past the frames
    shapes.data.shapes[2].vertexCount = 1000; // reaches past the vertices: the one that exists still counts
    const std::vector<float> out = Blend(shapes, {100, 100, 100});
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST(BlendShapes, FindTheSegmentWithinTheChannel)
{
    const float weights[] = {10, 20, 40};
    EXPECT_EQ(FindBlendShapeSegment(3, weights, 15), 0);
    EXPECT_EQ(FindBlendShapeSegment(3, weights, 20), 0);
    EXPECT_EQ(FindBlendShapeSegment(3, weights, 21), 1);
    EXPECT_EQ(FindBlendShapeSegment(3, weights, 400), 1);
}

} // namespace skin_job_tests
