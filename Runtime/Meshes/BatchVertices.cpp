#include "Runtime/Meshes/BatchVertices.h"

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexData.h"

#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kBlockChannels = (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                                    (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTexCoord2) |
                                    (1u << kShaderChannelTexCoord3);
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

bool HasBit(uint32_t mask, int channel)
{
    return (mask & (1u << channel)) != 0;
}

// Defaults are written only for channels the batch does not carry itself.
uint32_t EffectiveFlags(uint32_t batchChannels, uint32_t flags)
{
    if (HasBit(batchChannels, kShaderChannelNormal))
        flags &= ~uint32_t(kBatchDefaultNormal);
    if (HasBit(batchChannels, kShaderChannelColor))
        flags &= ~uint32_t(kBatchDefaultColor);
    if (HasBit(batchChannels, kShaderChannelTexCoord0))
        flags &= ~uint32_t(kBatchDefaultTexCoord0);
    if (HasBit(batchChannels, kShaderChannelTangent))
        flags &= ~uint32_t(kBatchDefaultTangent);
    return flags;
}

bool IsFloatChannel(const ChannelInfo& channel, int dimension)
{
    return channel.format == kChannelFormatFloat && channel.dimension == dimension;
}

// The channel's bytes at the first vertex of the range, for a present channel of a readable block whose range
// was checked: one lookup per channel rather than GetChannelData's checks of the whole layout each time.
const uint8_t* ChannelAt(const VertexData& mesh, int channel, int firstVertex, uint32_t& stride)
{
    const ChannelInfo& info = mesh.GetChannel(channel);
    const StreamInfo& stream = mesh.GetStream(info.stream);
    stride = stream.stride;
    return mesh.GetDataPtr() + stream.offset + info.offset + size_t(firstVertex) * stride;
}

// The batch's colour and texture-coordinate channels must lie side by side in one stream, as the layout rule
// places them; anything else cannot be copied as one block.
bool ResolveBlock(const VertexData& mesh, int firstVertex, uint32_t blockChannels, uint32_t flags,
                  BatchVertexSource& source)
{
    int stream = -1;
    uint32_t nextOffset = 0;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel) {
        if (!HasBit(blockChannels, channel))
            continue;
        const ChannelInfo& info = mesh.GetChannel(channel);
        const uint32_t size = GetChannelSize(info);
        if (stream < 0) {
            stream = info.stream;
            nextOffset = info.offset;
            source.block = ChannelAt(mesh, channel, firstVertex, source.blockStride);
        }
        if (info.stream != stream || info.offset != nextOffset)
            return false;
        nextOffset += size;
        source.blockSize += size;
    }
    // A default first coordinate set goes where the layout puts it: after a copied colour.
    if ((flags & kBatchDefaultTexCoord0) && HasBit(blockChannels, kShaderChannelColor))
        source.blockHead = GetChannelSize(mesh.GetChannel(kShaderChannelColor));
    return true;
}

// One channel or block for every vertex: a strided copy of a fixed size, so each size gets a tight loop.
template <uint32_t kBytes>
void CopyPass(uint8_t* destination, size_t destinationStride, const uint8_t* source, size_t sourceStride,
              int vertexCount)
{
    for (int vertex = 0; vertex < vertexCount; ++vertex)
        std::memcpy(destination + vertex * destinationStride, source + vertex * sourceStride, kBytes);
}

void CopyBlockPass(uint8_t* destination, size_t destinationStride, const uint8_t* source, size_t sourceStride,
                   uint32_t bytes, int vertexCount)
{
    switch (bytes) {
    case 0:
        return;
    case 4:
        return CopyPass<4>(destination, destinationStride, source, sourceStride, vertexCount);
    case 8:
        return CopyPass<8>(destination, destinationStride, source, sourceStride, vertexCount);
    case 12:
        return CopyPass<12>(destination, destinationStride, source, sourceStride, vertexCount);
    case 16:
        return CopyPass<16>(destination, destinationStride, source, sourceStride, vertexCount);
    default:
        for (int vertex = 0; vertex < vertexCount; ++vertex)
            std::memcpy(destination + vertex * destinationStride, source + vertex * sourceStride, bytes);
    }
}

// The same value into every vertex.
template <size_t kBytes>
void FillPass(uint8_t* destination, size_t destinationStride, const void* value, int vertexCount)
{
    for (int vertex = 0; vertex < vertexCount; ++vertex)
        std::memcpy(destination + vertex * destinationStride, value, kBytes);
}

// Three components through a 3x3 (column-major) plus an offset; kCopyW carries a fourth component over as it is.
template <bool kCopyW>
void TransformPass(uint8_t* destination, size_t destinationStride, const uint8_t* source, size_t sourceStride,
                   const float* m, const float* offset, int vertexCount)
{
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
    const float o0 = offset[0], o1 = offset[1], o2 = offset[2];
    constexpr size_t kComponents = kCopyW ? 4 : 3;
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        float in[kComponents], out[kComponents];
        std::memcpy(in, source + vertex * sourceStride, sizeof(in));
        out[0] = m0 * in[0] + m3 * in[1] + m6 * in[2] + o0;
        out[1] = m1 * in[0] + m4 * in[1] + m7 * in[2] + o1;
        out[2] = m2 * in[0] + m5 * in[1] + m8 * in[2] + o2;
        if constexpr (kCopyW)
            out[3] = in[3];
        std::memcpy(destination + vertex * destinationStride, out, sizeof(out));
    }
}

struct KernelMatrices
{
    float world[12]; // columns 0-3, xyz each
    float normal[9]; // column-major 3x3
};

inline void Transform3(const float* m, const float v[3], float out[3])
{
    out[0] = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
    out[1] = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
    out[2] = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
}

inline uint8_t* Write(uint8_t* out, const void* data, size_t bytes)
{
    std::memcpy(out, data, bytes);
    return out + bytes;
}

// One member of the family: kDefaults, kNormal and kTangent fixed at compile time. The vertex is written one
// channel at a time over all vertices (a mesh of this size stays in the first-level cache), so each pass is a
// plain strided loop without tests.
template <bool kDefaults, bool kNormal, bool kTangent>
void BatchVertexKernel(uint8_t* destination, const KernelMatrices& matrices, int vertexCount,
                       const BatchVertexSource& source, uint32_t flags)
{
    const float* world3 = matrices.world;
    const float* translation = matrices.world + 9;
    const float* normal = matrices.normal;
    const float noOffset[3] = {0.0f, 0.0f, 0.0f};
    const bool writeNormal = kNormal || (kDefaults && (flags & kBatchDefaultNormal));
    const bool writeColor = kDefaults && (flags & kBatchDefaultColor);
    const bool writeCoordinates = kDefaults && (flags & kBatchDefaultTexCoord0);
    const bool writeTangent = kTangent || (kDefaults && (flags & kBatchDefaultTangent));
    const uint32_t head = writeCoordinates ? source.blockHead : 0;
    const size_t stride = source.vertexSize;

    uint8_t* out = destination;
    TransformPass<false>(out, stride, source.positions, source.positionStride, world3, translation, vertexCount);
    out += 3 * sizeof(float);
    if constexpr (kNormal) {
        TransformPass<false>(out, stride, source.normals, source.normalStride, normal, noOffset, vertexCount);
        out += 3 * sizeof(float);
    } else if (writeNormal) {
        const float defaultNormal[3] = {normal[6], normal[7], normal[8]};
        FillPass<sizeof(defaultNormal)>(out, stride, defaultNormal, vertexCount);
        out += sizeof(defaultNormal);
    }
    if (writeColor) {
        FillPass<sizeof(kOpaqueWhite)>(out, stride, &kOpaqueWhite, vertexCount);
        out += sizeof(kOpaqueWhite);
    }
    CopyBlockPass(out, stride, source.block, source.blockStride, head, vertexCount);
    out += head;
    if (writeCoordinates) {
        const float defaultCoordinates[2] = {0.0f, 0.0f};
        FillPass<sizeof(defaultCoordinates)>(out, stride, defaultCoordinates, vertexCount);
        out += sizeof(defaultCoordinates);
    }
    CopyBlockPass(out, stride, source.block + head, source.blockStride, source.blockSize - head, vertexCount);
    out += source.blockSize - head;
    if constexpr (kTangent) {
        TransformPass<true>(out, stride, source.tangents, source.tangentStride, world3, noOffset, vertexCount);
    } else if (writeTangent) {
        const float defaultTangent[4] = {world3[0], world3[1], world3[2], 1.0f};
        FillPass<sizeof(defaultTangent)>(out, stride, defaultTangent, vertexCount);
    }
}

using BatchVertexKernelFunction = void (*)(uint8_t*, const KernelMatrices&, int, const BatchVertexSource&, uint32_t);

// Indexed by defaults * 4 + normal * 2 + tangent.
constexpr BatchVertexKernelFunction kBatchVertexKernels[8] = {
    BatchVertexKernel<false, false, false>, BatchVertexKernel<false, false, true>,
    BatchVertexKernel<false, true, false>,  BatchVertexKernel<false, true, true>,
    BatchVertexKernel<true, false, false>,  BatchVertexKernel<true, false, true>,
    BatchVertexKernel<true, true, false>,   BatchVertexKernel<true, true, true>,
};

uint32_t GetBatchVertexSizeOf(const VertexData* mesh, int firstVertex, int vertexCount, uint32_t batchChannels,
                              uint32_t flags)
{
    BatchVertexSource source;
    return mesh ? GetBatchVertexSource(*mesh, firstVertex, vertexCount, batchChannels, flags, source) : 0;
}

int AppendBatchVerticesOf(void* destination, const Matrix4x4f& world, const VertexData* mesh, int firstVertex,
                          int vertexCount, uint32_t batchChannels, uint32_t flags)
{
    return mesh ? AppendBatchVertices(destination, world, *mesh, firstVertex, vertexCount, batchChannels, flags) : 0;
}

// Adds delta to each 16-bit index modulo 2^16, four at a time in one 64-bit word: the top bit of each lane is
// added apart, so no carry crosses into the next index.
inline void AddToIndices(uint16_t* destination, const uint16_t* source, int count, uint16_t delta)
{
    constexpr uint64_t kTopBits = 0x8000800080008000ull;
    const uint64_t deltas = delta * 0x0001000100010001ull;
    int index = 0;
    for (; index + 4 <= count; index += 4) {
        uint64_t word;
        std::memcpy(&word, source + index, sizeof(word));
        word = ((word & ~kTopBits) + (deltas & ~kTopBits)) ^ ((word ^ deltas) & kTopBits);
        std::memcpy(destination + index, &word, sizeof(word));
    }
    for (; index < count; ++index)
        destination[index] = static_cast<uint16_t>(source[index] + delta);
}
} // namespace

uint32_t GetBatchVertexSource(const VertexData& mesh, int firstVertex, int vertexCount, uint32_t batchChannels,
                              uint32_t flags, BatchVertexSource& source)
{
    source = BatchVertexSource();
    if (firstVertex < 0 || vertexCount <= 0 || int64_t(firstVertex) + vertexCount > int64_t(mesh.GetVertexCount()) ||
        !mesh.IsDataReadable())
        return 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (HasBit(batchChannels, channel) && !mesh.HasChannel(channel))
            return 0;
    }
    flags = EffectiveFlags(batchChannels, flags);
    source.flags = flags;
    if (!IsFloatChannel(mesh.GetChannel(kShaderChannelVertex), 3))
        return 0;
    source.positions = ChannelAt(mesh, kShaderChannelVertex, firstVertex, source.positionStride);
    uint32_t size = 3 * sizeof(float);
    if (HasBit(batchChannels, kShaderChannelNormal)) {
        if (!IsFloatChannel(mesh.GetChannel(kShaderChannelNormal), 3))
            return 0;
        source.normals = ChannelAt(mesh, kShaderChannelNormal, firstVertex, source.normalStride);
    }
    if (HasBit(batchChannels, kShaderChannelTangent)) {
        if (!IsFloatChannel(mesh.GetChannel(kShaderChannelTangent), 4))
            return 0;
        source.tangents = ChannelAt(mesh, kShaderChannelTangent, firstVertex, source.tangentStride);
    }
    if (!ResolveBlock(mesh, firstVertex, batchChannels & kBlockChannels, flags, source))
        return 0;
    if (source.normals || (flags & kBatchDefaultNormal))
        size += 3 * sizeof(float);
    if (flags & kBatchDefaultColor)
        size += sizeof(uint32_t);
    if (flags & kBatchDefaultTexCoord0)
        size += 2 * sizeof(float);
    size += source.blockSize;
    if (source.tangents || (flags & kBatchDefaultTangent))
        size += 4 * sizeof(float);
    source.vertexSize = size;
    return size;
}

void TransformBatchVertices(void* destination, const Matrix4x4f& world, int vertexCount,
                            const BatchVertexSource& source)
{
    const uint32_t flags = source.flags;
    if (vertexCount <= 0)
        return;
    KernelMatrices matrices;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            matrices.world[column * 3 + row] = world.Get(row, column);
    Matrix3x3f normal(world);
    if (flags & kBatchInverseTransposeNormals)
        normal.InvertTranspose();
    std::memcpy(matrices.normal, normal.m_Data, sizeof(matrices.normal));
    const bool defaults = (flags & kBatchDefaultFlags) != 0;
    const int kernel = (defaults ? 4 : 0) + (source.normals ? 2 : 0) + (source.tangents ? 1 : 0);
    kBatchVertexKernels[kernel](static_cast<uint8_t*>(destination), matrices, vertexCount, source, flags);
}

int AppendBatchVertices(void* destination, const Matrix4x4f& world, const VertexData& mesh, int firstVertex,
                        int vertexCount, uint32_t batchChannels, uint32_t flags)
{
    BatchVertexSource source;
    if (!GetBatchVertexSource(mesh, firstVertex, vertexCount, batchChannels, flags, source))
        return 0;
    TransformBatchVertices(destination, world, vertexCount, source);
    return vertexCount;
}

int RebaseBatchIndices(uint16_t* destination, const uint16_t* source, int count, int firstVertex, int batchVertexCount,
                       bool strip)
{
    if (count <= 0)
        return 0;
    const auto delta = static_cast<uint16_t>(batchVertexCount - firstVertex);
    uint16_t* out = destination;
    if (strip && batchVertexCount > 0) {
        out[0] = destination[-1];
        out[1] = static_cast<uint16_t>(source[0] + delta);
        out += 2;
    }
    AddToIndices(out, source, count, delta);
    out += count;
    if (strip && (count & 1)) {
        out[0] = out[-1];
        ++out;
    }
    return static_cast<int>(out - destination);
}

uint32_t GetSpriteChunkVertexSize(uint32_t channels)
{
    uint32_t size = 3 * sizeof(float) + sizeof(uint32_t) + 2 * sizeof(float);
    if (HasBit(channels, kShaderChannelNormal))
        size += 3 * sizeof(float);
    if (HasBit(channels, kShaderChannelTangent))
        size += 4 * sizeof(float);
    return size;
}

void AppendSpriteToChunk(uint8_t*& vertexWrite, uint16_t*& indexWrite, uint32_t channels, const Matrix4x4f& world,
                         const SpriteVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         uint32_t color, int baseVertex)
{
    Matrix3x3f normalMatrix(world);
    const float scale = std::sqrt(normalMatrix[0] * normalMatrix[0] + normalMatrix[1] * normalMatrix[1] +
                                  normalMatrix[2] * normalMatrix[2]);
    if (scale > 1e-6f) {
        for (float& element : normalMatrix.m_Data)
            element /= scale;
    }
    const float back[3] = {0.0f, 0.0f, -1.0f};
    const float right[3] = {1.0f, 0.0f, 0.0f};
    float normal[3], tangent[4];
    Transform3(normalMatrix.m_Data, back, normal);
    Transform3(normalMatrix.m_Data, right, tangent);
    tangent[3] = -1.0f;
    const bool hasNormal = HasBit(channels, kShaderChannelNormal);
    const bool hasTangent = HasBit(channels, kShaderChannelTangent);

    uint8_t* out = vertexWrite;
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        const Vector3f moved = world.MultiplyPoint3(
            Vector3f(vertices[vertex].position[0], vertices[vertex].position[1], vertices[vertex].position[2]));
        const float position[3] = {moved.x, moved.y, moved.z};
        out = Write(out, position, sizeof(position));
        if (hasNormal)
            out = Write(out, normal, sizeof(normal));
        out = Write(out, &color, sizeof(color));
        out = Write(out, vertices[vertex].uv, sizeof(vertices[vertex].uv));
        if (hasTangent)
            out = Write(out, tangent, sizeof(tangent));
    }
    vertexWrite = out;
    if (indexCount > 0) {
        if (baseVertex == 0)
            std::memcpy(indexWrite, indices, size_t(indexCount) * sizeof(uint16_t));
        else
            AddToIndices(indexWrite, indices, indexCount, static_cast<uint16_t>(baseVertex));
        indexWrite += indexCount;
    }
}

void InstallBatchVertexFunctions()
{
    BatchVertexFunctions functions;
    functions.getVertexSize = GetBatchVertexSizeOf;
    functions.appendVertices = AppendBatchVerticesOf;
    functions.rebaseIndices = RebaseBatchIndices;
    SetBatchVertexFunctions(functions);
}
