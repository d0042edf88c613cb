#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Bits fill each byte from its least significant bit; an item may straddle bytes.
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data) {}
    void Write(uint32_t value, uint32_t bits)
    {
        while (bits > 0) {
            const uint32_t shift = static_cast<uint32_t>(m_Bit & 7);
            const uint32_t take = std::min(8 - shift, bits);
            m_Data[m_Bit >> 3] |= static_cast<uint8_t>((value & ((1u << take) - 1)) << shift);
            value = take == 32 ? 0 : value >> take;
            bits -= take;
            m_Bit += take;
        }
    }

private:
    uint8_t* m_Data;
    uint64_t m_Bit = 0;
};

class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size, uint64_t firstBit) : m_Data(data), m_Size(size), m_Bit(firstBit) {}
    // An item of up to 32 bits lies within 8 bytes from its first byte: one little-endian load, never past the end.
    uint32_t Read(uint32_t bits)
    {
        if (bits == 0)
            return 0;
        const size_t byte = static_cast<size_t>(m_Bit >> 3);
        uint64_t window = 0;
        if (byte < m_Size)
            std::memcpy(&window, m_Data + byte, std::min<size_t>(8, m_Size - byte));
        m_Bit += bits;
        return static_cast<uint32_t>((window >> (m_Bit - bits - uint64_t(byte) * 8)) & BitMask64(bits));
    }

private:
    static uint64_t BitMask64(uint32_t bits) { return (uint64_t(1) << bits) - 1; }

    const uint8_t* m_Data;
    size_t m_Size;
    uint64_t m_Bit;
};
static_assert(std::endian::native == std::endian::little, "the packed bits are read with little-endian loads");

// Clamped to 0..1, NaN to 0: values come from files and scripts and are cast to integers afterwards.
float ClampUnit(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

uint32_t BitMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

bool HoldsItems(uint32_t items, uint32_t bitSize, size_t bytes)
{
    return bitSize <= kMaxPackedBitSize && items <= kMaxCompressedItemCount && PackedByteCount(items, bitSize) <= bytes;
}

template <typename T> void PackIntegers(PackedIntVector& vector, const T* values, size_t count)
{
    uint32_t largest = 0;
    for (size_t index = 0; index < count; ++index)
        largest = std::max<uint32_t>(largest, values[index]);
    uint32_t bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    vector.m_NumItems = static_cast<uint32_t>(count);
    vector.m_BitSize = static_cast<uint8_t>(bits);
    vector.m_Data.clear();
    vector.m_Data.resize_initialized(PackedByteCount(count, bits), 0);
    BitWriter writer(vector.m_Data.data());
    for (size_t index = 0; index < count; ++index)
        writer.Write(values[index], bits);
}

template <typename T> void UnpackIntegers(const PackedIntVector& vector, T* destination)
{
    if (!vector.IsValid())
        return;
    BitReader reader(vector.m_Data.data(), vector.m_Data.size(), 0);
    const uint32_t mask = BitMask(vector.m_BitSize);
    for (uint32_t index = 0; index < vector.m_NumItems; ++index)
        destination[index] = static_cast<T>(reader.Read(vector.m_BitSize) & mask);
}

constexpr MeshCompressionSettings kCompressionSettings[] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};
} // namespace

// Floats.

void PackedFloatVector::PackFloats(const float* data, int valuesPerChunk, size_t chunkStride, size_t chunkCount,
                                   int bitSize, bool widen)
{
    const size_t perChunk = valuesPerChunk > 0 ? size_t(valuesPerChunk) : 0;
    auto value = [&](size_t chunk, size_t index) {
        float result;
        std::memcpy(&result, reinterpret_cast<const uint8_t*>(data) + chunk * chunkStride + index * sizeof(float),
                    sizeof(float));
        return result;
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t chunk = 0; chunk < chunkCount; ++chunk)
        for (size_t index = 0; index < perChunk; ++index) {
            minimum = std::min(minimum, value(chunk, index));
            maximum = std::max(maximum, value(chunk, index));
        }
    const size_t items = perChunk * chunkCount;
    // No items, or none that compares (all NaN): an empty range at 0.
    if (!(minimum <= maximum))
        minimum = maximum = 0.0f;
    m_Range = maximum - minimum;
    int bits = bitSize;
    if (widen && m_Range > 0.0f && std::isfinite(m_Range))
        bits += static_cast<int>(std::ceil(std::log(m_Range) / 0.6931472f));
    bits = std::clamp(bits, 1, kMaxPackedBitSize);
    // The range alone decides a bit size of 0, so a tiny widened range still keeps one bit.
    if (maximum == minimum)
        bits = 0;
    m_NumItems = static_cast<uint32_t>(items);
    m_Start = minimum;
    m_BitSize = static_cast<uint8_t>(bits);
    m_Data.clear();
    m_Data.resize_initialized(PackedByteCount(items, uint32_t(bits)), 0);
    if (bits == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const uint32_t mask = BitMask(uint32_t(bits));
    BitWriter writer(m_Data.data());
    for (size_t chunk = 0; chunk < chunkCount; ++chunk)
        for (size_t index = 0; index < perChunk; ++index) {
            const float scaled = ClampUnit((value(chunk, index) - m_Start) * scale);
            const float rounded = static_cast<float>(mask) * scaled + 0.5f;
            const uint64_t quantised = std::min<uint64_t>(static_cast<uint64_t>(rounded), mask);
            writer.Write(static_cast<uint32_t>(quantised), uint32_t(bits));
        }
}

bool PackedFloatVector::UnpackFloats(float* destination, int valuesPerChunk, size_t chunkStride, size_t firstItem,
                                     int64_t chunkCount) const
{
    if (!IsValid() || valuesPerChunk <= 0)
        return false;
    const size_t perChunk = size_t(valuesPerChunk);
    const size_t chunks = chunkCount < 0 ? m_NumItems / perChunk : size_t(chunkCount);
    if (firstItem > m_NumItems || chunks > (m_NumItems - firstItem) / perChunk)
        return false;
    const float step = m_BitSize == 0 ? m_Range : m_Range / static_cast<float>(BitMask(m_BitSize));
    BitReader reader(m_Data.data(), m_Data.size(), uint64_t(firstItem) * m_BitSize);
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (size_t chunk = 0; chunk < chunks; ++chunk, out += chunkStride)
        for (size_t index = 0; index < perChunk; ++index) {
            const float value = m_Start + step * static_cast<float>(reader.Read(m_BitSize));
            std::memcpy(out + index * sizeof(float), &value, sizeof(float));
        }
    return true;
}

bool PackedFloatVector::IsValid() const
{
    return HoldsItems(m_NumItems, m_BitSize, m_Data.size());
}

// Integers.

void PackedIntVector::PackInts(const uint32_t* values, size_t count)
{
    PackIntegers(*this, values, count);
}

void PackedIntVector::PackInts(const uint16_t* values, size_t count)
{
    PackIntegers(*this, values, count);
}

void PackedIntVector::UnpackInts(uint32_t* destination) const
{
    UnpackIntegers(*this, destination);
}

void PackedIntVector::UnpackInts(uint16_t* destination) const
{
    UnpackIntegers(*this, destination);
}

bool PackedIntVector::IsValid() const
{
    return HoldsItems(m_NumItems, m_BitSize, m_Data.size());
}

// Quaternions: a 3-bit header, then 9 bits for the component after the largest and 10 for the two others.

namespace {
uint32_t QuatComponentBits(int component, int largest)
{
    return component == (largest + 1) % 4 ? 9u : 10u;
}
} // namespace

void PackedQuatVector::PackQuats(const Quaternionf* quaternions, size_t count)
{
    m_NumItems = static_cast<uint32_t>(count);
    m_Data.clear();
    m_Data.resize_initialized(count * 4, 0);
    BitWriter writer(m_Data.data());
    for (size_t item = 0; item < count; ++item) {
        const Quaternionf& q = quaternions[item];
        int largest = 0;
        for (int component = 1; component < 4; ++component)
            if (std::fabs(q[component]) > std::fabs(q[largest]))
                largest = component;
        writer.Write(uint32_t(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int component = 0; component < 4; ++component) {
            if (component == largest)
                continue;
            const uint32_t bits = QuatComponentBits(component, largest);
            const float mask = static_cast<float>(BitMask(bits));
            const float unit = ClampUnit((q[component] + 1.0f) * 0.5f);
            writer.Write(static_cast<uint32_t>(mask * unit), bits);
        }
    }
}

void PackedQuatVector::UnpackQuats(Quaternionf* destination) const
{
    if (!IsValid())
        return;
    BitReader reader(m_Data.data(), m_Data.size(), 0);
    for (uint32_t item = 0; item < m_NumItems; ++item) {
        const uint32_t header = reader.Read(3);
        const int largest = static_cast<int>(header & 3);
        Quaternionf& q = destination[item];
        float sum = 0.0f;
        for (int component = 0; component < 4; ++component) {
            if (component == largest)
                continue;
            const uint32_t bits = QuatComponentBits(component, largest);
            const float value =
                static_cast<float>(reader.Read(bits)) / (static_cast<float>(BitMask(bits)) * 0.5f) - 1.0f;
            q[component] = value;
            sum += value * value;
        }
        // Quantised components can sum above 1; the largest is then 0, never the root of a negative number.
        const float largestValue = std::sqrt(std::max(0.0f, 1.0f - sum));
        q[largest] = (header & 4) ? -largestValue : largestValue;
    }
}

const MeshCompressionSettings& GetMeshCompressionSettings(int level)
{
    return kCompressionSettings[std::clamp(level, 0, 3)];
}

// The compressed mesh.

namespace {
struct TexCoordSet
{
    int channel;
    int dimension;
};

// The present texture-coordinate sets: from m_UVInfo, or in old data (0) set 0 and, with 4 values per vertex,
// set 1, both of dimension 2.
int FindTexCoordSets(uint32_t uvInfo, uint32_t uvItems, uint32_t vertexCount, TexCoordSet sets[4])
{
    int count = 0;
    if (uvInfo != 0) {
        for (int set = 0; set < 4; ++set) {
            const uint32_t group = (uvInfo >> (4 * set)) & 0xF;
            if (group & 4)
                sets[count++] = {kShaderChannelTexCoord0 + set, int(group & 3) + 1};
        }
    } else if (uvItems > 0) {
        sets[count++] = {kShaderChannelTexCoord0, 2};
        if (uint64_t(uvItems) == uint64_t(vertexCount) * 4)
            sets[count++] = {kShaderChannelTexCoord0 + 1, 2};
    }
    return count;
}

// The channel converted into packed floats of the given dimension.
void ExtractChannelFloats(const VertexData& data, int channel, uint32_t dimension, float* out)
{
    VertexData wrapped;
    wrapped.WrapChannel(out, data.GetVertexCount(), channel, kChannelFormatFloat, dimension);
    CopyVertexDataChannels(data.GetVertexCount(), 1u << channel, data, wrapped);
}

void WriteFloats(uint8_t* pointer, uint32_t stride, uint32_t vertex, const float* values, size_t count)
{
    std::memcpy(pointer + size_t(vertex) * stride, values, count * sizeof(float));
}

// Walks the coded weights vertex by vertex: each takes the next slot and the next bone index; a vertex ends when
// its weights reach 31 or after three, and three that stay below 31 imply a fourth of the rest with the next bone
// index. visit(vertex, slot, weight in 31sts, bone index position) runs for each; false, stopping there, when a
// weight lies past the vertices or a bone index past boneCount.
template <typename Visit>
bool WalkCodedWeights(const dynamic_array<uint32_t>& weights, uint32_t vertexCount, size_t boneCount, Visit visit)
{
    uint32_t vertex = 0, slot = 0, sum = 0;
    size_t bone = 0;
    for (uint32_t weight : weights) {
        if (vertex >= vertexCount || bone >= boneCount)
            return false;
        visit(vertex, slot, weight, bone++);
        ++slot;
        sum += std::min<uint32_t>(weight, 31);
        if (sum < 31 && slot == 3) {
            if (bone >= boneCount)
                return false;
            visit(vertex, 3u, 31 - sum, bone++);
        }
        if (sum >= 31 || slot == 3) {
            ++vertex;
            slot = sum = 0;
        }
    }
    return true;
}
} // namespace

bool CompressedMesh::TexCoordsAreValid(uint32_t vertexCount) const
{
    TexCoordSet sets[4];
    const int setCount = FindTexCoordSets(m_UVInfo, m_UV.m_NumItems, vertexCount, sets);
    uint64_t needed = 0;
    for (int index = 0; index < setCount; ++index)
        needed += uint64_t(sets[index].dimension) * vertexCount;
    return needed <= m_UV.m_NumItems;
}

bool CompressedMesh::SkinIsValid(uint32_t vertexCount) const
{
    if (m_Weights.m_NumItems == 0)
        return true;
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    weights.resize_uninitialized(m_Weights.m_NumItems);
    m_Weights.UnpackInts(weights.data());
    return WalkCodedWeights(weights, vertexCount, m_BoneIndices.m_NumItems,
                            [](uint32_t, uint32_t, uint32_t, size_t) {});
}

bool CompressedMesh::IsValid() const
{
    const PackedFloatVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedIntVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    for (const PackedFloatVector* vector : floats)
        if (!vector->IsValid())
            return false;
    for (const PackedIntVector* vector : ints)
        if (!vector->IsValid())
            return false;
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint32_t n = GetVertexCount();
    if (n > kMaxCompressedVertexCount)
        return false;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    if (!TexCoordsAreValid(n) || !SkinIsValid(n))
        return false;
    if (m_Triangles.m_NumItems > 0) {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(m_Triangles.m_NumItems);
        m_Triangles.UnpackInts(indices.data());
        for (uint32_t index : indices)
            if (index >= n || index > 0xFFFF)
                return false;
    }
    return true;
}

void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionSettings& settings)
{
    const VertexData& data = mesh.GetVertexData();
    const uint32_t n = data.IsDataReadable() ? data.GetVertexCount() : 0;
    dynamic_array<float> floats(kMemTempAlloc);

    floats.resize_initialized(size_t(n) * 3, 0.0f);
    ExtractChannelFloats(data, kShaderChannelVertex, 3, floats.data());
    m_Vertices.PackFloats(floats.data(), 3, 3 * sizeof(float), n, settings.vertexBits, false);

    const MeshGeometryData& shared = mesh.GetSharedData();
    m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(shared.indexBuffer.data()), mesh.GetIndexCount());

    m_UVInfo = 0;
    floats.clear();
    for (int set = 0; set < 4; ++set) {
        const int channel = kShaderChannelTexCoord0 + set;
        if (!data.HasChannel(channel) || n == 0)
            continue;
        const uint32_t dimension = data.GetChannel(channel).dimension;
        m_UVInfo |= ((dimension - 1) | 4u) << (4 * set);
        const size_t start = floats.size();
        floats.resize_initialized(start + size_t(n) * dimension, 0.0f);
        ExtractChannelFloats(data, channel, dimension, floats.data() + start);
    }
    m_UV.PackFloats(floats.data(), 1, sizeof(float), floats.size(), settings.uvBits, true);

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (data.HasChannel(kShaderChannelNormal) && n > 0) {
        floats.resize_initialized(size_t(n) * 3, 0.0f);
        ExtractChannelFloats(data, kShaderChannelNormal, 3, floats.data());
        dynamic_array<float> pairs(kMemTempAlloc);
        pairs.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(n);
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            pairs[vertex * 2] = floats[vertex * 3];
            pairs[vertex * 2 + 1] = floats[vertex * 3 + 1];
            signs[vertex] = floats[vertex * 3 + 2] > 0.0f ? 1 : 0;
        }
        m_Normals.PackFloats(pairs.data(), 2, 2 * sizeof(float), n, settings.normalBits, false);
        m_NormalSigns.PackInts(signs.data(), n);
    }
    if (data.HasChannel(kShaderChannelTangent) && n > 0) {
        floats.resize_initialized(size_t(n) * 4, 0.0f);
        ExtractChannelFloats(data, kShaderChannelTangent, 4, floats.data());
        dynamic_array<float> pairs(kMemTempAlloc);
        pairs.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(size_t(n) * 2);
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            pairs[vertex * 2] = floats[vertex * 4];
            pairs[vertex * 2 + 1] = floats[vertex * 4 + 1];
            signs[vertex * 2] = floats[vertex * 4 + 2] > 0.0f ? 1 : 0;
            signs[vertex * 2 + 1] = floats[vertex * 4 + 3] > 0.0f ? 1 : 0;
        }
        m_Tangents.PackFloats(pairs.data(), 2, 2 * sizeof(float), n, settings.normalBits, false);
        m_TangentSigns.PackInts(signs.data(), size_t(n) * 2);
    }
    if (data.HasChannel(kShaderChannelColor) && n > 0) {
        dynamic_array<Vector4f> colors(kMemTempAlloc);
        colors.resize_initialized(n, Vector4f());
        mesh.GetColors(colors.data());
        m_FloatColors.PackFloats(&colors[0].x, 4, sizeof(Vector4f), n, settings.colorBits, false);
    }

    const size_t skinCount = std::min<size_t>(shared.skin.size(), n);
    if (skinCount > 0) {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (size_t vertex = 0; vertex < skinCount; ++vertex) {
            const BoneInfluence& influence = shared.skin[vertex];
            int last = 0;
            for (int slot = 3; slot > 0; --slot)
                if (influence.weight[slot] != 0.0f) {
                    last = slot;
                    break;
                }
            uint32_t sum = 0;
            for (int slot = 0; slot < 3 && slot <= last && sum < 31; ++slot) {
                const float scaled = ClampUnit(influence.weight[slot]) * 31.0f;
                const uint32_t coded = static_cast<uint32_t>(scaled);
                weights.push_back(coded);
                bones.push_back(static_cast<uint32_t>(influence.boneIndex[slot]));
                sum += coded;
            }
            if (last == 3) {
                if (sum < 31)
                    bones.push_back(static_cast<uint32_t>(influence.boneIndex[3]));
            } else if (sum < 31) {
                weights.back() += 31 - sum;
            }
        }
        m_Weights.PackInts(weights.data(), weights.size());
        m_BoneIndices.PackInts(bones.data(), bones.size());
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!IsValid()) {
        ORBEL_ERROR("Corrupt compressed mesh");
        return false;
    }
    const uint32_t n = GetVertexCount();
    TexCoordSet sets[4];
    const int setCount = FindTexCoordSets(m_UVInfo, m_UV.m_NumItems, n, sets);

    uint32_t channels = 0;
    VertexChannelFormats formats = kDefaultChannelFormats;
    if (m_Vertices.m_NumItems > 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems > 0)
        channels |= 1u << kShaderChannelNormal;
    for (int index = 0; index < setCount; ++index) {
        channels |= 1u << sets[index].channel;
        formats.channels[sets[index].channel].dimension = static_cast<uint8_t>(sets[index].dimension);
    }
    if (m_Tangents.m_NumItems > 0)
        channels |= 1u << kShaderChannelTangent;
    const bool floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (m_FloatColors.m_NumItems > 0) {
        channels |= 1u << kShaderChannelColor;
        if (floatColors)
            formats.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};
    }

    const bool skinned = m_Weights.m_NumItems > 0;
    VertexData fresh;
    const VertexStreamsLayout& layout =
        skinned || !mesh.GetBlendShapeData().channels.empty() ? kSkinnedStreamsLayout : kDefaultStreamsLayout;
    if (!fresh.Resize(n, channels, 0, layout, formats))
        return false;

    if (!mesh.UnshareMeshData())
        return false;
    MeshGeometryData& shared = mesh.GetSharedData();
    shared.indexBuffer.resize_initialized(size_t(m_Triangles.m_NumItems) * sizeof(uint16_t), 0);
    m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(shared.indexBuffer.data()));
    shared.vertexData.Swap(fresh);
    mesh.UnswizzleColors(false);
    VertexData& data = shared.vertexData;

    uint32_t stride = 0;
    if (uint8_t* positions = data.GetChannelData(kShaderChannelVertex, 0, stride))
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(positions), 3, stride, 0);

    size_t uvItem = 0;
    for (int index = 0; index < setCount; ++index) {
        if (uint8_t* uvs = data.GetChannelData(sets[index].channel, 0, stride))
            m_UV.UnpackFloats(reinterpret_cast<float*>(uvs), sets[index].dimension, stride, uvItem, n);
        uvItem += size_t(n) * sets[index].dimension;
    }

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    // x and y stored, z rebuilt; pairs whose squares sum above 1 become a unit vector in the plane.
    auto rebuild = [&](float x, float y, bool positive, float* out) {
        const float zz = 1.0f - x * x - y * y;
        float z = 0.0f;
        if (zz >= 0.0f) {
            z = std::sqrt(zz);
        } else {
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
        }
        out[0] = x;
        out[1] = y;
        out[2] = positive ? z : -z;
    };
    if (uint8_t* normals = data.GetChannelData(kShaderChannelNormal, 0, stride)) {
        pairs.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(n);
        m_Normals.UnpackFloats(pairs.data(), 2, 2 * sizeof(float), 0);
        m_NormalSigns.UnpackInts(signs.data());
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            float normal[3];
            rebuild(pairs[vertex * 2], pairs[vertex * 2 + 1], signs[vertex] != 0, normal);
            WriteFloats(normals, stride, vertex, normal, 3);
        }
    }
    if (uint8_t* tangents = data.GetChannelData(kShaderChannelTangent, 0, stride)) {
        pairs.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(size_t(n) * 2);
        m_Tangents.UnpackFloats(pairs.data(), 2, 2 * sizeof(float), 0);
        m_TangentSigns.UnpackInts(signs.data());
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            float tangent[4];
            rebuild(pairs[vertex * 2], pairs[vertex * 2 + 1], signs[vertex * 2] != 0, tangent);
            tangent[3] = signs[vertex * 2 + 1] != 0 ? 1.0f : -1.0f;
            WriteFloats(tangents, stride, vertex, tangent, 4);
        }
    }
    if (uint8_t* colors = data.GetChannelData(kShaderChannelColor, 0, stride)) {
        dynamic_array<float> values(kMemTempAlloc);
        values.resize_uninitialized(size_t(n) * 4);
        m_FloatColors.UnpackFloats(values.data(), 4, 4 * sizeof(float), 0);
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            if (floatColors) {
                WriteFloats(colors, stride, vertex, &values[vertex * 4], 4);
                continue;
            }
            uint8_t bytes[4];
            for (int component = 0; component < 4; ++component)
                bytes[component] = static_cast<uint8_t>(ClampUnit(values[vertex * 4 + component]) * 255.0f + 0.5f);
            std::memcpy(colors + size_t(vertex) * stride, bytes, 4);
        }
        if (!floatColors)
            mesh.SwizzleColorsForDevice(true);
    }

    shared.skin.clear();
    if (skinned) {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        BoneInfluence empty = {};
        shared.skin.resize_initialized(n, empty);
        WalkCodedWeights(weights, n, bones.size(), [&](uint32_t vertex, uint32_t slot, uint32_t weight, size_t bone) {
            shared.skin[vertex].weight[slot] = static_cast<float>(weight) / 31.0f;
            shared.skin[vertex].boneIndex[slot] = static_cast<int32_t>(bones[bone]);
        });
    }
    mesh.SetChangeFlags(mesh.GetChangeFlags() | kMeshVerticesDirty | kMeshIndicesDirty);
    return true;
}

// Quaternion curves.

void CompressedAnimationCurve::CompressQuaternionCurve(const AnimationCurve<Quaternionf>& curve)
{
    const size_t count = static_cast<size_t>(curve.GetKeyCount());
    float base = 0.0f;
    for (size_t index = 0; index < count; ++index)
        base = std::min(base, curve.GetKey(int(index)).time);
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    bool sameSlopes = true;
    int64_t previous = 0;
    for (size_t index = 0; index < count; ++index) {
        const Keyframe<Quaternionf>& key = curve.GetKey(int(index));
        // Times from scripts may be huge or not numbers: the hundredths stay within 32 bits.
        const float scaled = (key.time - base) * 100.0f;
        const int64_t hundredths = scaled > 0.0f ? static_cast<int64_t>(std::min(scaled, 2147483647.0f)) : 0;
        times.push_back(static_cast<uint32_t>(hundredths - previous));
        previous = hundredths;
        values.push_back(key.value);
        for (int component = 0; component < 4; ++component) {
            slopes.push_back(key.inSlope[component]);
            sameSlopes &= key.inSlope[component] == key.outSlope[component];
        }
    }
    if (!sameSlopes)
        for (size_t index = 0; index < count; ++index)
            for (int component = 0; component < 4; ++component)
                slopes.push_back(curve.GetKey(int(index)).outSlope[component]);
    m_Times.PackInts(times.data(), times.size());
    m_Values.PackQuats(values.data(), values.size());
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), slopes.size(), 6, false);
    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
}

const char* CompressedAnimationCurve::FindFault() const
{
    const uint64_t count = m_Times.m_NumItems;
    if (count > kMaxCompressedItemCount)
        return "too many keys";
    if (m_Values.m_NumItems != count)
        return "key times and values differ in count";
    if (m_Slopes.m_NumItems != count * 4 && m_Slopes.m_NumItems != count * 8)
        return "slopes are neither 4 nor 8 per key";
    if (m_Times.m_BitSize > kMaxPackedBitSize || m_Slopes.m_BitSize > kMaxPackedBitSize)
        return "bit size above 32";
    if (!m_Times.IsValid())
        return "key time data shorter than its items";
    if (!m_Values.IsValid())
        return "value data shorter than its items";
    if (!m_Slopes.IsValid())
        return "slope data shorter than its items";
    return nullptr;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(AnimationCurve<Quaternionf>& curve) const
{
    if (FindFault() != nullptr)
        return false;
    const uint64_t count = m_Times.m_NumItems;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    times.resize_uninitialized(count);
    values.resize_uninitialized(count);
    m_Times.UnpackInts(times.data());
    m_Values.UnpackQuats(values.data());
    dynamic_array<Keyframe<Quaternionf>> keys(kMemTempAlloc);
    keys.resize_initialized(count);
    // Slopes go straight into the keys: four floats per key, in-slopes first, then any out-slopes.
    const size_t stride = sizeof(Keyframe<Quaternionf>);
    static_assert(sizeof(Quaternionf) == 4 * sizeof(float), "slopes are unpacked as four floats");
    if (count > 0) {
        m_Slopes.UnpackFloats(&keys[0].inSlope.x, 4, stride, 0, int64_t(count));
        if (m_Slopes.m_NumItems == count * 8)
            m_Slopes.UnpackFloats(&keys[0].outSlope.x, 4, stride, count * 4, int64_t(count));
    }
    const bool sharedSlopes = m_Slopes.m_NumItems == count * 4;
    uint64_t sum = 0;
    for (size_t index = 0; index < count; ++index) {
        sum += times[index];
        Keyframe<Quaternionf>& key = keys[index];
        key.time = static_cast<float>(0.01 * static_cast<double>(sum));
        key.value = values[index];
        if (sharedSlopes)
            key.outSlope = key.inSlope;
    }
    curve.AssignKeys(keys.data(), keys.data() + keys.size());
    curve.SetPreInfinity(m_PreInfinity);
    curve.SetPostInfinity(m_PostInfinity);
    return true;
}
