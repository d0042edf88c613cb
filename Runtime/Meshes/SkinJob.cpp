#include "Runtime/Meshes/SkinJob.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <new>

static_assert(offsetof(SkinJob, fillOutput) == 0, "the fill machinery writes the mapped output into the first word");

namespace {
constexpr size_t kSkinJobAlignment = 64;
constexpr size_t kSkinJobHeaderBytes =
    (sizeof(SkinJob) + kSkinJobAlignment - 1) / kSkinJobAlignment * kSkinJobAlignment;

size_t StreamBytes(const SkinJob& job)
{
    if (job.sourceStride <= 0 || job.vertexCount <= 0)
        return 0;
    return size_t(job.sourceStride) * size_t(job.vertexCount);
}

// The vertex matrix as four columns.
struct SkinMatrix
{
    __m128 c0, c1, c2, c3;
};

inline SkinMatrix LoadMatrix(const Matrix4x4f& m)
{
    const float* p = m.GetPtr();
    return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)};
}

inline void AddWeighted(SkinMatrix& sum, const Matrix4x4f& m, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    const float* p = m.GetPtr();
    sum.c0 = _mm_add_ps(sum.c0, _mm_mul_ps(w, _mm_loadu_ps(p)));
    sum.c1 = _mm_add_ps(sum.c1, _mm_mul_ps(w, _mm_loadu_ps(p + 4)));
    sum.c2 = _mm_add_ps(sum.c2, _mm_mul_ps(w, _mm_loadu_ps(p + 8)));
    sum.c3 = _mm_add_ps(sum.c3, _mm_mul_ps(w, _mm_loadu_ps(p + 12)));
}

template <int Bones>
inline SkinMatrix FormVertexMatrix(const Matrix4x4f* matrices, const void* influences, size_t vertex)
{
    if constexpr (Bones == 1) {
        return LoadMatrix(matrices[static_cast<const int32_t*>(influences)[vertex]]);
    } else if constexpr (Bones == 2) {
        const BoneInfluence2& influence = static_cast<const BoneInfluence2*>(influences)[vertex];
        SkinMatrix sum{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        AddWeighted(sum, matrices[influence.boneIndex[0]], influence.weight[0]);
        AddWeighted(sum, matrices[influence.boneIndex[1]], influence.weight[1]);
        return sum;
    } else {
        const BoneInfluence& influence = static_cast<const BoneInfluence*>(influences)[vertex];
        SkinMatrix sum{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        AddWeighted(sum, matrices[influence.boneIndex[0]], influence.weight[0]);
        AddWeighted(sum, matrices[influence.boneIndex[1]], influence.weight[1]);
        AddWeighted(sum, matrices[influence.boneIndex[2]], influence.weight[2]);
        AddWeighted(sum, matrices[influence.boneIndex[3]], influence.weight[3]);
        return sum;
    }
}

// Three transformed components and, as the fourth, the source's fourth lane.
inline __m128 KeepFourthLane(__m128 transformed, __m128 source)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(xyz, transformed), _mm_andnot_ps(xyz, source));
}

inline __m128 Rotate(const SkinMatrix& m, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}

template <int Bones, int Layout>
inline void SkinOneVertex(const uint8_t* in, uint8_t* out, int normalOffset, int tangentOffset,
                          const Matrix4x4f* matrices, const void* influences, size_t vertex)
{
    const SkinMatrix m = FormVertexMatrix<Bones>(matrices, influences, vertex);
    const __m128 position = _mm_loadu_ps(reinterpret_cast<const float*>(in));
    _mm_storeu_ps(reinterpret_cast<float*>(out), KeepFourthLane(_mm_add_ps(Rotate(m, position), m.c3), position));
    if constexpr (Layout >= kSkinLayoutPN) {
        const __m128 normal = _mm_loadu_ps(reinterpret_cast<const float*>(in + normalOffset));
        _mm_storeu_ps(reinterpret_cast<float*>(out + normalOffset), KeepFourthLane(Rotate(m, normal), normal));
    }
    if constexpr (Layout == kSkinLayoutPNT) {
        const __m128 tangent = _mm_loadu_ps(reinterpret_cast<const float*>(in + tangentOffset));
        _mm_storeu_ps(reinterpret_cast<float*>(out + tangentOffset), KeepFourthLane(Rotate(m, tangent), tangent));
    }
}

template <int Bones, int Layout>
void SkinKernelImpl(const uint8_t* source, int count, int normalOffset, int tangentOffset, int sourceStride,
                    uint8_t* destination, int destinationStride, const Matrix4x4f* matrices, const void* influences)
{
    if (count <= 0)
        return;
    const size_t last = size_t(count) - 1;
    for (size_t vertex = 0; vertex < last; ++vertex)
        SkinOneVertex<Bones, Layout>(source + vertex * size_t(sourceStride),
                                     destination + vertex * size_t(destinationStride), normalOffset, tangentOffset,
                                     matrices, influences, vertex);
    // The last vertex through local buffers, so that no 16-byte access passes the end of either array.
    alignas(16) uint8_t in[kSkinLocalVertexBytes] = {};
    alignas(16) uint8_t out[kSkinLocalVertexBytes] = {};
    std::memcpy(in, source + last * size_t(sourceStride), size_t(sourceStride));
    SkinOneVertex<Bones, Layout>(in, out, normalOffset, tangentOffset, matrices, influences, last);
    std::memcpy(destination + last * size_t(destinationStride), out, size_t(destinationStride));
}

template <int Layout> SkinKernel KernelForBones(int bonesPerVertex)
{
    switch (bonesPerVertex) {
    case 1:
        return &SkinKernelImpl<1, Layout>;
    case 2:
        return &SkinKernelImpl<2, Layout>;
    case 4:
        return &SkinKernelImpl<4, Layout>;
    default:
        return nullptr;
    }
}

inline void AddScaled(uint8_t* at, const Vector3f& delta, float weight)
{
    float value[3];
    std::memcpy(value, at, sizeof(value));
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
    std::memcpy(at, value, sizeof(value));
}

void SkinFrom(const SkinJob& job, const uint8_t* source)
{
    const SkinLayout layout = job.hasNormals && job.hasTangents ? kSkinLayoutPNT
                              : job.hasNormals                  ? kSkinLayoutPN
                                                                : kSkinLayoutP;
    const SkinKernel kernel = GetSkinKernel(layout, job.bonesPerVertex);
    // A quality without a kernel (stored or set by a script) still gets a written stream: the unskinned one.
    if (!kernel || !job.skinMatrices || !job.boneInfluences) {
        std::memcpy(job.destination, source, StreamBytes(job));
        return;
    }
    kernel(source, job.vertexCount, job.normalOffset, job.tangentOffset, job.sourceStride, job.destination,
           job.destinationStride, job.skinMatrices, job.boneInfluences);
}
} // namespace

SkinKernel GetSkinKernel(SkinLayout layout, int bonesPerVertex)
{
    switch (layout) {
    case kSkinLayoutP:
        return KernelForBones<kSkinLayoutP>(bonesPerVertex);
    case kSkinLayoutPN:
        return KernelForBones<kSkinLayoutPN>(bonesPerVertex);
    case kSkinLayoutPNT:
        return KernelForBones<kSkinLayoutPNT>(bonesPerVertex);
    }
    return nullptr;
}

SkinJob* AllocateSkinJob(int boneCount, int blendShapeCount)
{
    const size_t bones = size_t(std::max(boneCount, 0));
    const size_t blends = size_t(std::max(blendShapeCount, 0));
    const size_t matrices = bones == 0 && blends == 0 ? 1 : bones;
    const size_t size = kSkinJobHeaderBytes + matrices * sizeof(Matrix4x4f) + blends * sizeof(float);
    void* block = ORBEL_MALLOC_ALIGNED(kMemTempJobAlloc, size, kSkinJobAlignment);
    if (!block)
        return nullptr;
    std::memset(block, 0, kSkinJobHeaderBytes);
    SkinJob* job = new (block) SkinJob();
    uint8_t* bytes = static_cast<uint8_t*>(block);
    job->skinMatrices = reinterpret_cast<Matrix4x4f*>(bytes + kSkinJobHeaderBytes);
    job->blendShapeWeights = reinterpret_cast<float*>(bytes + kSkinJobHeaderBytes + matrices * sizeof(Matrix4x4f));
    job->freeAfterRun = true;
    return job;
}

void ReleaseSkinJob(SkinJob* job)
{
    if (!job)
        return;
    if (!job->boneJobTicket.IsEmpty())
        WaitForJobTicket(job->boneJobTicket);
    if (job->geometry)
        job->geometry->Release();
    job->~SkinJob();
    ORBEL_FREE(kMemTempJobAlloc, job);
}

int FindBlendShapeSegment(int frameCount, const float* fullWeights, float weight)
{
    for (int k = 0; k < frameCount - 2; ++k)
        if (weight <= fullWeights[k + 1])
            return k;
    return std::max(frameCount - 2, 0);
}

void ApplyBlendShapeFrame(const BlendShapeData& shapes, const MeshBlendShape& shape, float weight, const SkinJob& job,
                          uint8_t* destination)
{
    if (!(weight > kBlendShapeWeightEpsilon))
        return;
    weight = std::min(weight, 1.0f);
    const bool normals = job.hasNormals && shape.hasNormals;
    const bool tangents = normals && job.hasTangents && shape.hasTangents;
    // The shape's range and its vertex indices are stored data: what lies outside is skipped.
    const size_t first = shape.firstVertex;
    const size_t end = std::min<size_t>(first + size_t(shape.vertexCount), shapes.vertices.size());
    const size_t stride = size_t(job.sourceStride);
    for (size_t i = first; i < end; ++i) {
        const BlendShapeVertex& delta = shapes.vertices[i];
        if (delta.index >= uint32_t(std::max(job.vertexCount, 0)))
            continue;
        uint8_t* vertex = destination + size_t(delta.index) * stride;
        AddScaled(vertex, delta.vertex, weight);
        if (normals)
            AddScaled(vertex + job.normalOffset, delta.normal, weight);
        if (tangents)
            AddScaled(vertex + job.tangentOffset, delta.tangent, weight);
    }
}

void ApplyBlendShapes(const SkinJob& job, uint8_t* destination)
{
    std::memcpy(destination, job.source, StreamBytes(job));
    if (!job.blendShapes || !job.blendShapeWeights)
        return;
    const BlendShapeData& data = *job.blendShapes;
    const size_t channels = std::min<size_t>(size_t(std::max(job.activeBlendShapeCount, 0)), data.channels.size());
    for (size_t i = 0; i < channels; ++i) {
        const float weight = job.blendShapeWeights[i];
        if (!(weight > kBlendShapeWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[i];
        if (channel.frameIndex < 0 || channel.frameCount <= 0)
            continue;
        const size_t firstFrame = size_t(channel.frameIndex);
        const size_t frameEnd = firstFrame + size_t(channel.frameCount);
        if (frameEnd > data.shapes.size() || frameEnd > data.fullWeights.size())
            continue;
        const float* fullWeights = data.fullWeights.data() + firstFrame;
        const MeshBlendShape* frames = data.shapes.data() + firstFrame;
        if (weight < fullWeights[0] || channel.frameCount == 1) {
            ApplyBlendShapeFrame(data, frames[0], weight / fullWeights[0], job, destination);
            continue;
        }
        const int k = FindBlendShapeSegment(channel.frameCount, fullWeights, weight);
        const float span = fullWeights[k + 1] - fullWeights[k];
        // Two frames at one full weight: the later one is reached.
        const float t = span > 0.0f ? (weight - fullWeights[k]) / span : 1.0f;
        ApplyBlendShapeFrame(data, frames[k], 1.0f - t, job, destination);
        ApplyBlendShapeFrame(data, frames[k + 1], t, job, destination);
    }
}

void SkinVertices(const SkinJob& job)
{
    SkinFrom(job, job.source);
}

void BlendSkinMatrices(Matrix4x4f& out, int bonesPerVertex, const Matrix4x4f* matrices, const void* influences)
{
    SkinMatrix m;
    switch (bonesPerVertex) {
    case 1:
        m = FormVertexMatrix<1>(matrices, influences, 0);
        break;
    case 2:
        m = FormVertexMatrix<2>(matrices, influences, 0);
        break;
    case 4:
        m = FormVertexMatrix<4>(matrices, influences, 0);
        break;
    default:
        out.SetIdentity();
        return;
    }
    float* p = out.GetPtr();
    _mm_storeu_ps(p, m.c0);
    _mm_storeu_ps(p + 4, m.c1);
    _mm_storeu_ps(p + 8, m.c2);
    _mm_storeu_ps(p + 12, m.c3);
}

void MultiplySkinMatrices(Matrix4x4f* out, const Matrix4x4f* bones, const Matrix4x4f& worldToRoot,
                          const Matrix4x4f* bindPoses, int count)
{
    for (int i = 0; i < count; ++i) {
        Matrix4x4f toRoot;
        MultiplyMatrices4x4(&worldToRoot, &bones[i], &toRoot);
        MultiplyMatrices4x4(&toRoot, &bindPoses[i], &out[i]);
    }
}

// A cloth renderer's job without bones: its positions are taken through the matrix's upper 3 x 3, without
// translation.
static void ScaleUnskinnedPositions(const SkinJob& job)
{
    if (!job.scaleUnskinned || !job.skinMatrices || job.boneCount > 0)
        return;
    const Matrix4x4f& m = *job.skinMatrices;
    for (int32_t i = 0; i < job.vertexCount; ++i) {
        uint8_t* vertex = job.destination + size_t(i) * size_t(job.destinationStride);
        Vector3f p;
        std::memcpy(&p, vertex, sizeof p);
        p = m.MultiplyVector3(p);
        std::memcpy(vertex, &p, sizeof p);
    }
}

void RunSkinJob(SkinJob& job)
{
    if (!job.boneJobTicket.IsEmpty())
        WaitForJobTicket(job.boneJobTicket);
    if (!job.destination || !job.source)
        return;
    const size_t bytes = StreamBytes(job);
    const bool blend = job.activeBlendShapeCount > 0 && job.blendShapes && job.blendShapeWeights;
    const bool bones = job.boneCount > 0;
    if (!blend && !bones) {
        std::memcpy(job.destination, job.source, bytes);
        ScaleUnskinnedPositions(job);
        return;
    }
    if (!blend) {
        SkinVertices(job);
        return;
    }
    auto* scratch = static_cast<uint8_t*>(ORBEL_MALLOC_ALIGNED(kMemTempAlloc, std::max<size_t>(bytes, 1), 16));
    if (!scratch) {
        std::memcpy(job.destination, job.source, bytes);
        return;
    }
    ApplyBlendShapes(job, scratch);
    if (bones) {
        SkinFrom(job, scratch);
    } else {
        std::memcpy(job.destination, scratch, bytes);
        ScaleUnskinnedPositions(job);
    }
    ORBEL_FREE(kMemTempAlloc, scratch);
}

void SkinJobEntry(void* userData)
{
    SkinJob& job = *static_cast<SkinJob*>(userData);
    if (job.fillOutput.vertexData)
        job.destination = static_cast<uint8_t*>(job.fillOutput.vertexData);
    RunSkinJob(job);
    if (job.freeAfterRun)
        ReleaseSkinJob(&job);
}
