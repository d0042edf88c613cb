#include "Runtime/Meshes/VertexData.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cpuid.h>
#include <cstring>
#include <immintrin.h>
#include <utility>

namespace {
constexpr float kByteToFloat = 0.007874015718698502f; // 1/127 in single precision
// Rounding down a negative sum subtracts this and truncates; in double, so that whole negative sums near
// the ends of the range stay whole.
constexpr double kNegativeFloorBias = 0.9999999403953552;

// A NaN component (game data, script values) becomes 0: clamping keeps a NaN, whose conversion to an integer is
// undefined.
uint8_t FloatToColorByte(float value)
{
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    const float scaled = value * 255.0f;
    return static_cast<uint8_t>(static_cast<int>(scaled + 0.5f));
}

int8_t FloatToSignedByte(float value)
{
    value = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    const float scaled = value * 127.0f;
    const float rounded = scaled + 0.5f;
    return static_cast<int8_t>(rounded >= 0.0f ? static_cast<int>(rounded)
                                               : static_cast<int>(double(rounded) - kNegativeFloorBias));
}

float LoadFloat(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void StoreFloat(uint8_t* bytes, float value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

// Component readers and writers: one float per component. Table-driven readers take their table once per
// conversion, not per component.
struct HalfReader
{
    const HalfToFloatTables& tables = BuildHalfToFloatTables();
    float operator()(const uint8_t* vertex, uint32_t component) const
    {
        uint16_t half;
        std::memcpy(&half, vertex + component * 2, sizeof(half));
        return HalfToFloat(half, tables);
    }
};

// Each byte / 255, as the division gives it.
struct ColorToFloatTable
{
    float values[256];
    ColorToFloatTable()
    {
        for (int byte = 0; byte < 256; ++byte)
            values[byte] = byte / 255.0f;
    }
};

struct ColorReader
{
    const float* table = [] {
        static const ColorToFloatTable table;
        return table.values;
    }();
    float operator()(const uint8_t* vertex, uint32_t component) const { return table[vertex[component]]; }
};

struct ByteReader
{
    float operator()(const uint8_t* vertex, uint32_t component) const
    {
        return static_cast<int8_t>(vertex[component]) * kByteToFloat;
    }
};

struct FloatReader
{
    float operator()(const uint8_t* vertex, uint32_t component) const { return LoadFloat(vertex + component * 4); }
};

struct FloatWriter
{
    void operator()(uint8_t* vertex, uint32_t component, float value) const
    {
        StoreFloat(vertex + component * 4, value);
    }
};

struct ColorWriter
{
    void operator()(uint8_t* vertex, uint32_t component, float value) const
    {
        vertex[component] = FloatToColorByte(value);
    }
};

struct ByteWriter
{
    void operator()(uint8_t* vertex, uint32_t component, float value) const
    {
        vertex[component] = static_cast<uint8_t>(FloatToSignedByte(value));
    }
};

// Inlined into every call, so that constant component counts unroll it.
template <typename Reader, typename Writer>
__attribute__((always_inline)) inline void ConvertLoop(const Reader& read, const Writer& write, uint32_t vertexCount,
                                                       const uint8_t* source, uint32_t sourceStride,
                                                       uint8_t* destination, uint32_t destinationStride,
                                                       uint32_t common, uint32_t destinationDimension, float defaultW)
{
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        for (uint32_t component = 0; component < common; ++component)
            write(destination, component, read(source, component));
        for (uint32_t component = common; component < destinationDimension; ++component)
            write(destination, component, component == 3 ? defaultW : 0.0f);
        source += sourceStride;
        destination += destinationStride;
    }
}

template <typename Reader, typename Writer>
void ConvertComponents(const Reader& read, const Writer& write, uint32_t vertexCount, const uint8_t* source,
                       uint32_t sourceStride, uint32_t sourceDimension, uint8_t* destination,
                       uint32_t destinationStride, uint32_t destinationDimension, float defaultW)
{
    const uint32_t common = std::min(sourceDimension, destinationDimension);
    auto loop = [&](uint32_t fixedCommon, uint32_t fixedDestination) {
        ConvertLoop(read, write, vertexCount, source, sourceStride, destination, destinationStride, fixedCommon,
                    fixedDestination, defaultW);
    };
    // The common shapes of mesh channels get loops of their own.
    if (common == 4 && destinationDimension == 4)
        loop(4, 4);
    else if (common == 3 && destinationDimension == 3)
        loop(3, 3);
    else if (common == 3 && destinationDimension == 4)
        loop(3, 4);
    else if (common == 2 && destinationDimension == 2)
        loop(2, 2);
    else
        loop(common, destinationDimension);
}

// Vector forms of the two conversions that meshes use most, with the same results as the component loops:
// half to float is exact in the processor's F16C instruction, and byte / 255 is one correctly rounded division
// per lane, like the scalar division.
__attribute__((target("f16c"))) void ConvertHalfToFloatF16C(uint32_t vertexCount, const uint8_t* source,
                                                            uint32_t sourceStride, uint8_t* destination,
                                                            uint32_t destinationStride, uint32_t dimension)
{
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (dimension == 4) {
            uint64_t halves;
            std::memcpy(&halves, source, sizeof(halves));
            _mm_storeu_ps(reinterpret_cast<float*>(destination), _mm_cvtph_ps(_mm_cvtsi64_si128(int64_t(halves))));
        } else {
            uint32_t halves;
            std::memcpy(&halves, source, sizeof(halves));
            _mm_storel_pi(reinterpret_cast<__m64*>(destination), _mm_cvtph_ps(_mm_cvtsi32_si128(int32_t(halves))));
        }
        source += sourceStride;
        destination += destinationStride;
    }
}

// F16C is VEX-encoded: the processor must have it and the system must save the AVX registers.
bool HasF16C()
{
    static const bool supported = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        const unsigned kOSXSave = 1u << 27, kAVX = 1u << 28, kF16C = 1u << 29;
        if ((ecx & (kOSXSave | kAVX | kF16C)) != (kOSXSave | kAVX | kF16C))
            return false;
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return (low & 6) == 6;
    }();
    return supported;
}

void ConvertColorToFloat4SSE2(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* destination,
                              uint32_t destinationStride)
{
    const __m128 divisor = _mm_set1_ps(255.0f);
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        uint32_t bytes;
        std::memcpy(&bytes, source, sizeof(bytes));
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(bytes)), zero);
        const __m128 values = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
        _mm_storeu_ps(reinterpret_cast<float*>(destination), _mm_div_ps(values, divisor));
        source += sourceStride;
        destination += destinationStride;
    }
}

// True when one of the vector forms did the conversion.
bool ConvertWithVectors(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint32_t sourceFormat,
                        uint32_t sourceDimension, uint8_t* destination, uint32_t destinationStride,
                        uint32_t destinationFormat, uint32_t destinationDimension)
{
    if (destinationFormat != kChannelFormatFloat)
        return false;
    if (sourceFormat == kChannelFormatHalf && (destinationDimension == 2 || destinationDimension == 4) &&
        sourceDimension >= destinationDimension && HasF16C()) {
        ConvertHalfToFloatF16C(vertexCount, source, sourceStride, destination, destinationStride, destinationDimension);
        return true;
    }
    if (sourceFormat == kChannelFormatColor && sourceDimension == 4 && destinationDimension == 4) {
        ConvertColorToFloat4SSE2(vertexCount, source, sourceStride, destination, destinationStride);
        return true;
    }
    return false;
}

// Same-format copies move whole words for the common 4, 8 and 12 byte elements.
template <uint32_t kBytes>
void CopyFixed(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* destination,
               uint32_t destinationStride)
{
    // Four vertices per step keep the loads and stores of neighbouring vertices in flight together.
    uint32_t vertex = 0;
    for (; vertex + 4 <= vertexCount; vertex += 4) {
        std::memcpy(destination, source, kBytes);
        std::memcpy(destination + destinationStride, source + sourceStride, kBytes);
        std::memcpy(destination + 2 * destinationStride, source + 2 * sourceStride, kBytes);
        std::memcpy(destination + 3 * destinationStride, source + 3 * sourceStride, kBytes);
        source += 4 * sourceStride;
        destination += 4 * destinationStride;
    }
    for (; vertex < vertexCount; ++vertex) {
        std::memcpy(destination, source, kBytes);
        source += sourceStride;
        destination += destinationStride;
    }
}

// 12-byte elements into a packed array: every vertex but the last moves as one 16-byte word, whose last four
// bytes land on the next element and are written again with it. The source's extra four bytes lie in the
// next vertex, inside the block.
void CopyTwelveIntoPacked(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* destination)
{
    if (vertexCount == 0)
        return;
    for (uint32_t vertex = 0; vertex + 1 < vertexCount; ++vertex) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
        source += sourceStride;
        destination += 12;
    }
    std::memcpy(destination, source, 12);
}

void CopySameFormat(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint32_t sourceSize,
                    uint8_t* destination, uint32_t destinationStride, uint32_t destinationSize)
{
    const uint32_t common = std::min(sourceSize, destinationSize);
    if (common == 12 && destinationSize == 12 && destinationStride == 12 && sourceStride >= 12)
        CopyTwelveIntoPacked(vertexCount, source, sourceStride, destination);
    else if (common == destinationSize && common == 12)
        CopyFixed<12>(vertexCount, source, sourceStride, destination, destinationStride);
    else if (common == destinationSize && common == 8)
        CopyFixed<8>(vertexCount, source, sourceStride, destination, destinationStride);
    else if (common == destinationSize && common == 4)
        CopyFixed<4>(vertexCount, source, sourceStride, destination, destinationStride);
    else {
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            std::memcpy(destination, source, common);
            std::memset(destination + common, 0, destinationSize - common);
            source += sourceStride;
            destination += destinationStride;
        }
    }
}

// The byte range of one channel over vertexCount vertices lies inside a block of the given size.
bool ChannelFits(const VertexChannelSpan& span, int channel, uint32_t vertexCount)
{
    const ChannelInfo& info = span.channels[channel];
    if (info.stream >= kMaxVertexStreams || !span.data)
        return false;
    const StreamInfo& stream = span.streams[info.stream];
    const uint64_t channelSize = GetChannelSize(info);
    if (vertexCount == 0)
        return true;
    const uint64_t end =
        uint64_t(stream.offset) + info.offset + uint64_t(vertexCount - 1) * stream.stride + channelSize;
    return end <= span.size;
}

void SwapBytesInPlace(uint8_t* bytes, uint32_t size)
{
    std::reverse(bytes, bytes + size);
}
} // namespace

uint32_t ComputeVertexSize(uint32_t channelMask, const VertexChannelFormats& formats, uint8_t* offsets)
{
    uint32_t size = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (!(channelMask & (1u << channel)))
            continue;
        if (offsets)
            offsets[channel] = static_cast<uint8_t>(size);
        size += GetChannelFormatSize(formats.channels[channel].format) * formats.channels[channel].dimension;
    }
    return size;
}

uint32_t BuildVertexChannelsWithFormats(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
                                        const VertexChannelFormats& formatsB, ChannelInfo channels[kShaderChannelCount])
{
    uint32_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        const uint32_t bit = 1u << channel;
        if (!((maskA | maskB) & bit))
            continue;
        const ChannelFormatAndDimension& source =
            (maskA & bit) ? formatsA.channels[channel] : formatsB.channels[channel];
        ChannelInfo& info = channels[channel];
        info.stream = 0;
        info.offset = static_cast<uint8_t>(offset);
        info.format = source.format;
        info.dimension = source.dimension;
        offset += GetChannelSize(info);
    }
    return offset;
}

uint32_t BuildVertexChannelsFromMask(uint32_t channelMask, const VertexChannelFormats& formats,
                                     ChannelInfo channels[kShaderChannelCount])
{
    return BuildVertexChannelsWithFormats(channelMask, formats, 0, formats, channels);
}

bool ConvertVertexChannel(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint32_t sourceFormat,
                          uint32_t sourceDimension, uint8_t* destination, uint32_t destinationStride,
                          uint32_t destinationFormat, uint32_t destinationDimension, float defaultW)
{
    if (ConvertWithVectors(vertexCount, source, sourceStride, sourceFormat, sourceDimension, destination,
                           destinationStride, destinationFormat, destinationDimension))
        return true;
    auto convert = [&](const auto& read, const auto& write) {
        ConvertComponents(read, write, vertexCount, source, sourceStride, sourceDimension, destination,
                          destinationStride, destinationDimension, defaultW);
        return true;
    };
    if (destinationFormat == kChannelFormatFloat) {
        if (sourceFormat == kChannelFormatHalf)
            return convert(HalfReader(), FloatWriter());
        if (sourceFormat == kChannelFormatColor)
            return convert(ColorReader(), FloatWriter());
        if (sourceFormat == kChannelFormatByte)
            return convert(ByteReader(), FloatWriter());
    } else if (sourceFormat == kChannelFormatFloat) {
        if (destinationFormat == kChannelFormatColor)
            return convert(FloatReader(), ColorWriter());
        if (destinationFormat == kChannelFormatByte)
            return convert(FloatReader(), ByteWriter());
    }
    ReportMessage("Unsupported conversion of vertex formats", 0, "", __LINE__, kReportError);
    return false;
}

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexChannelSpan& source,
                        const VertexChannelSpan& destination)
{
    bool reportedOutside = false;
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= channelMask; ++channel) {
        if (!(channelMask & (1u << channel)))
            continue;
        const ChannelInfo& from = source.channels[channel];
        const ChannelInfo& to = destination.channels[channel];
        if (from.dimension == 0 || to.dimension == 0)
            continue;
        if (!ChannelFits(source, channel, vertexCount) || !ChannelFits(destination, channel, vertexCount)) {
            if (!reportedOutside)
                ReportMessage("Vertex data is smaller than its channel layout", 0, "", __LINE__, kReportError);
            reportedOutside = true;
            continue;
        }
        const StreamInfo& fromStream = source.streams[from.stream];
        const StreamInfo& toStream = destination.streams[to.stream];
        const uint8_t* read = source.data + fromStream.offset + from.offset;
        uint8_t* write = destination.data + toStream.offset + to.offset;
        if (from.format == to.format) {
            CopySameFormat(vertexCount, read, fromStream.stride, GetChannelSize(from), write, toStream.stride,
                           GetChannelSize(to));
        } else {
            const float defaultW = channel == kShaderChannelVertex ? 1.0f : 0.0f;
            ConvertVertexChannel(vertexCount, read, fromStream.stride, from.format, from.dimension, write,
                                 toStream.stride, to.format, to.dimension, defaultW);
        }
    }
}

void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                            VertexData& destination)
{
    CopyVertexChannels(vertexCount, channelMask, source.GetSpan(), destination.GetSpan());
}

VertexData::VertexData(const VertexData& source, uint32_t channelMask)
{
    const VertexStreamsLayout streams = source.GetStreamsLayout();
    const VertexChannelFormats formats = source.GetChannelFormats();
    UpdateStreams(source.m_VertexCount, channelMask & source.m_CurrentChannels, 0, streams, formats);
    if (m_VertexCount == 0 || !source.m_Data)
        return;
    if (!source.IsDataReadable()) {
        // Stored data shorter than its layout is never re-laid out: a whole copy takes the block as it is, so
        // its real size (not the vertex count it claims) bounds the allocation; a partial copy gets no block.
        if (m_CurrentChannels == source.m_CurrentChannels) {
            ReplaceBlock(source.m_DataSize);
            if (m_Data)
                std::memcpy(m_Data, source.m_Data, m_DataSize);
        }
        return;
    }
    ReplaceBlock(m_DataSize);
    if (!m_Data)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannels(m_VertexCount, m_CurrentChannels, source.GetSpan(), GetSpan());
}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::FreeData()
{
    if (m_Data && m_OwnsData)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_OwnsData, other.m_OwnsData);
}

void VertexData::ClearDescription()
{
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo();
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
}

uint32_t VertexData::UpdateStreams(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                                   const VertexStreamsLayout& streams, const VertexChannelFormats& formats)
{
    const uint32_t wanted = channelsToAdd | (m_CurrentChannels & ~channelsToRemove);
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    uint64_t runningEnd = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s) {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        const uint32_t mask = wanted & streams.channelMasks[s] & kAllVertexChannelsMask;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint32_t stride = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel) {
            if (!(mask & (1u << channel)))
                continue;
            ChannelInfo& info = m_Channels[channel];
            info.stream = static_cast<uint8_t>(s);
            info.offset = static_cast<uint8_t>(stride);
            if (channelsToAdd & (1u << channel)) {
                info.format = formats.channels[channel].format;
                info.dimension = formats.channels[channel].dimension;
            }
            stride += GetChannelSize(info);
        }
        stream.channelMask = mask;
        stream.stride = static_cast<uint8_t>(stride);
        const uint64_t offset = (runningEnd + kVertexStreamAlignment - 1) & ~uint64_t(kVertexStreamAlignment - 1);
        stream.offset = static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
        m_VertexSize += stride;
        runningEnd = offset + uint64_t(vertexCount) * stride;
    }
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (!(m_CurrentChannels & (1u << channel)))
            m_Channels[channel] = ChannelInfo();
    // A layout beyond 32 bits cannot be described; its size saturates and no block of it is ever made.
    m_DataSize = static_cast<uint32_t>(std::min<uint64_t>(runningEnd, UINT32_MAX));
    return m_DataSize;
}

uint64_t VertexData::GetLayoutSize() const
{
    uint64_t end = 0;
    for (const StreamInfo& stream : m_Streams)
        if (stream.channelMask != 0)
            end = std::max(end, uint64_t(stream.offset) + uint64_t(m_VertexCount) * stream.stride);
    return end;
}

namespace {
std::atomic<bool> g_FailNextBlock{false};

// Both report a failure and give null; the caller keeps what it had.
void* AllocateVertexBlock(size_t bytes)
{
    void* block = g_FailNextBlock.exchange(false)
                      ? nullptr
                      : AllocateWithOptions(bytes, kVertexDataAlignment, kMemVertexData,
                                            kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (!block)
        ReportMessage("Could not allocate memory: vertex data", 0, "", __LINE__, kReportError);
    return block;
}

void* ReallocateVertexBlock(void* previous, size_t bytes)
{
    void* block = g_FailNextBlock.exchange(false)
                      ? nullptr
                      : ReallocateWithLabel(previous, bytes, kVertexDataAlignment, kMemVertexData,
                                            kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (!block)
        ReportMessage("Could not allocate memory: vertex data", 0, "", __LINE__, kReportError);
    return block;
}
} // namespace

void FailNextVertexDataAllocationForTests()
{
    g_FailNextBlock = true;
}

bool VertexData::ReplaceBlock(uint32_t dataSize)
{
    FreeData();
    m_DataSize = dataSize;
    void* block = AllocateVertexBlock(size_t(dataSize) + kVertexDataPadding);
    if (!block)
        return false;
    std::memset(block, 0, size_t(dataSize) + kVertexDataPadding);
    m_Data = static_cast<uint8_t*>(block);
    return true;
}

bool VertexData::Resize(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                        const VertexStreamsLayout& streams, const VertexChannelFormats& formats)
{
    ChannelInfo previousChannels[kShaderChannelCount];
    StreamInfo previousStreams[kMaxVertexStreams];
    std::copy(std::begin(m_Channels), std::end(m_Channels), previousChannels);
    std::copy(std::begin(m_Streams), std::end(m_Streams), previousStreams);
    const uint32_t previousCount = m_VertexCount;
    const uint32_t previousSize = m_DataSize;
    const uint32_t previousVertexSize = m_VertexSize;
    const uint32_t previousMask = m_CurrentChannels;
    const bool previousReadable = IsDataReadable();
    // Without a new block the old one stays, described as it was: a new count over the old block would let
    // writers run past its end.
    const auto keepPrevious = [&](uint8_t* data, bool ownsData) {
        std::copy(std::begin(previousChannels), std::end(previousChannels), m_Channels);
        std::copy(std::begin(previousStreams), std::end(previousStreams), m_Streams);
        m_VertexCount = previousCount;
        m_DataSize = previousSize;
        m_VertexSize = previousVertexSize;
        m_CurrentChannels = previousMask;
        m_Data = data;
        m_OwnsData = ownsData;
        return false;
    };

    UpdateStreams(vertexCount, channelsToAdd, channelsToRemove, streams, formats);
    if (GetLayoutSize() > UINT32_MAX - kVertexDataPadding) {
        ReportMessage("Vertex data too large", 0, "", __LINE__, kReportError);
        UpdateStreams(0, 0, 0, streams, formats);
        FreeData();
        return false;
    }
    if (vertexCount == 0) {
        FreeData();
        return true;
    }
    const bool sameLayout = std::memcmp(static_cast<const void*>(previousChannels),
                                        static_cast<const void*>(m_Channels), sizeof(m_Channels)) == 0 &&
                            std::equal(std::begin(m_Streams), std::end(m_Streams), previousStreams);
    if (m_Data && m_OwnsData && sameLayout) {
        const size_t newBytes = size_t(m_DataSize) + kVertexDataPadding;
        void* block = ReallocateVertexBlock(m_Data, newBytes);
        if (!block)
            return keepPrevious(m_Data, true);
        m_Data = static_cast<uint8_t*>(block);
        // A loaded block may be shorter than its layout: everything past what it held becomes zero.
        const size_t kept = std::min<size_t>(previousSize, newBytes);
        std::memset(m_Data + kept, 0, newBytes - kept);
        return true;
    }

    uint8_t* const heldData = m_Data;
    const bool heldOwned = m_OwnsData;
    uint8_t* previousData = m_OwnsData ? m_Data : nullptr;
    m_Data = nullptr;
    m_OwnsData = true;
    const uint32_t newSize = m_DataSize;
    if (!ReplaceBlock(newSize))
        return keepPrevious(heldData, heldOwned);
    if (previousData) {
        const VertexChannelSpan from = {previousStreams, previousChannels, previousData,
                                        previousReadable ? previousSize : 0};
        const uint32_t kept = m_CurrentChannels & [&] {
            uint32_t mask = 0;
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
                if (previousChannels[channel].dimension != 0)
                    mask |= 1u << channel;
            return mask;
        }();
        if (previousReadable)
            CopyVertexChannels(std::min(vertexCount, previousCount), kept, from, GetSpan());
    }
    if (previousData)
        FreeWithLabel(previousData, kMemVertexData);
    return true;
}

void VertexData::WrapChannel(void* data, uint32_t vertexCount, int channel, uint32_t format, uint32_t dimension)
{
    FreeData();
    ClearDescription();
    if (channel < 0 || channel >= kShaderChannelCount)
        return;
    const uint32_t stride = GetChannelFormatSize(format) * dimension;
    ChannelInfo& info = m_Channels[channel];
    info.format = static_cast<uint8_t>(format);
    info.dimension = static_cast<uint8_t>(dimension);
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = static_cast<uint8_t>(stride);
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_VertexSize = stride;
    m_DataSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(stride) * vertexCount, UINT32_MAX));
    m_Data = static_cast<uint8_t*>(data);
    m_OwnsData = false;
}

VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats formats;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        formats.channels[channel] = {m_Channels[channel].format, m_Channels[channel].dimension};
    return formats;
}

VertexChannelsLayout VertexData::GetChannelsLayout() const
{
    VertexChannelsLayout layout;
    std::copy(std::begin(m_Channels), std::end(m_Channels), layout.channels);
    return layout;
}

uint8_t* VertexData::GetChannelData(int channel, uint32_t vertex, uint32_t& stride) const
{
    stride = 1;
    if (!HasChannel(channel) || !IsDataReadable() || vertex > m_VertexCount)
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    const StreamInfo& stream = m_Streams[info.stream];
    stride = stream.stride;
    return m_Data + stream.offset + info.offset + size_t(vertex) * stream.stride;
}

void VertexData::FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (!IsDataReadable() || firstVertex > m_VertexCount || count > m_VertexCount - firstVertex)
        return;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (!(channelMask & (1u << channel)) || !HasChannel(channel))
            continue;
        uint32_t stride = 0;
        uint8_t* vertex = GetChannelData(channel, firstVertex, stride);
        const ChannelInfo& info = m_Channels[channel];
        const uint32_t size = GetChannelSize(info);
        // Colours default to white; 0xFF bytes would read as NaN in a float or half channel.
        uint8_t pattern[kMaxChannelDimension * 4] = {};
        if (channel == kShaderChannelColor) {
            for (uint32_t component = 0; component < info.dimension && component < kMaxChannelDimension; ++component) {
                if (info.format == kChannelFormatFloat)
                    StoreFloat(pattern + component * 4, 1.0f);
                else if (info.format == kChannelFormatHalf)
                    std::memcpy(pattern + component * 2, "\x00\x3C", 2);
                else
                    std::memset(pattern + component * GetChannelFormatSize(info.format), 0xFF,
                                GetChannelFormatSize(info.format));
            }
        }
        for (uint32_t index = 0; index < count; ++index, vertex += stride)
            std::memcpy(vertex, pattern, std::min<uint32_t>(size, sizeof(pattern)));
    }
}

void VertexData::SwapEndianness()
{
    if (!IsDataReadable())
        return;
    for (const StreamInfo& stream : m_Streams) {
        if (stream.channelMask == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t index = 0; index < m_VertexCount; ++index, vertex += stream.stride) {
            uint32_t offset = 0;
            for (int channel = 0; channel < kShaderChannelCount; ++channel) {
                if (!(stream.channelMask & (1u << channel)))
                    continue;
                const ChannelInfo& info = m_Channels[channel];
                const uint32_t componentSize = GetChannelFormatSize(info.format);
                if (info.format == kChannelFormatFloat || info.format == kChannelFormatHalf)
                    for (uint32_t component = 0; component < info.dimension; ++component)
                        SwapBytesInPlace(vertex + offset + component * componentSize, componentSize);
                offset += componentSize * info.dimension;
            }
        }
    }
}

void VertexData::TakeStoredChannels(const ChannelInfo* stored, size_t count)
{
    ClearDescription();
    bool valid = true;
    if (count == 0) {
        // Data from before channel descriptions were stored: bit 5 was the tangent.
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) ? 0x80u : 0u);
    } else if (count == 6) {
        std::copy(stored, stored + 5, m_Channels);
        m_Channels[kShaderChannelTangent] = stored[5];
        // That data counted a colour as one 4-byte component.
        if (m_Channels[kShaderChannelColor].format == kChannelFormatColor &&
            m_Channels[kShaderChannelColor].dimension != 0)
            m_Channels[kShaderChannelColor].dimension = 4;
    } else if (count == kShaderChannelCount) {
        std::copy(stored, stored + kShaderChannelCount, m_Channels);
    } else {
        ReportMessage("Unknown shader channel count", 0, "", __LINE__, kReportError);
        valid = false;
    }
    for (const ChannelInfo& info : m_Channels)
        if (info.dimension != 0 && (info.stream >= kMaxVertexStreams || info.format >= kChannelFormatCount ||
                                    info.dimension > kMaxChannelDimension)) {
            ReportMessage("Invalid vertex channel description", 0, "", __LINE__, kReportError);
            valid = false;
            break;
        }
    if (!valid) {
        m_CurrentChannels = 0;
        ClearDescription();
    }
}

void VertexData::LayOutStoredChannels()
{
    VertexStreamsLayout streams = {};
    uint32_t present = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (m_Channels[channel].dimension == 0)
            continue;
        streams.channelMasks[m_Channels[channel].stream] |= 1u << channel;
        present |= 1u << channel;
    }
    if (present != 0) {
        UpdateStreams(m_VertexCount, present, ~present, streams, GetChannelFormats());
    } else {
        const uint32_t stored = m_CurrentChannels & kAllVertexChannelsMask;
        m_CurrentChannels = 0;
        UpdateStreams(m_VertexCount, stored, ~stored, kDefaultStreamsLayout, kDefaultChannelFormats);
    }
}
