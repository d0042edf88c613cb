#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class ReferenceRemapTransfer;

// Component formats of a vertex channel; the code is what ChannelInfo::format holds.
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatHalf = 1,
    kChannelFormatColor = 2,    // unsigned normalised byte
    kChannelFormatByte = 3,     // signed normalised byte
    kChannelFormatOpaque32 = 4, // copied, never converted
    kChannelFormatCount = 5,
};

constexpr int kMaxVertexStreams = 4;
constexpr int kMaxChannelDimension = 4;
constexpr uint32_t kAllVertexChannelsMask = (1u << kShaderChannelCount) - 1;
constexpr uint32_t kVertexStreamAlignment = 16;
// Bytes allocated past the data size, so that whole-word reads at the end of the last vertex stay inside.
constexpr uint32_t kVertexDataPadding = 16;
constexpr size_t kVertexDataAlignment = 32;

inline constexpr uint8_t kChannelFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};

// Bytes per component; 0 for a code that names no format.
inline uint32_t GetChannelFormatSize(uint32_t format)
{
    return format < kChannelFormatCount ? kChannelFormatSizes[format] : 0;
}

// Where the channels of one stream lie in the data block.
struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
    uint8_t padding[3] = {};

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
};

// Which channels go into which stream.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

inline constexpr VertexStreamsLayout kDefaultStreamsLayout = {{0xFF, 0, 0, 0}};
// Position, normal and tangent apart from the rest, so skinning rewrites one stream only.
inline constexpr VertexStreamsLayout kSkinnedStreamsLayout = {{0x83, 0x7C, 0, 0}};

struct ChannelFormatAndDimension
{
    uint8_t format;
    uint8_t dimension;
};

// (format, dimension) of each channel.
struct VertexChannelFormats
{
    ChannelFormatAndDimension channels[kShaderChannelCount];
};

inline constexpr VertexChannelFormats kDefaultChannelFormats = {{
    {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 3},
    {kChannelFormatColor, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
}};

inline uint32_t GetChannelSize(const ChannelInfo& channel)
{
    return GetChannelFormatSize(channel.format) * channel.dimension;
}

// Packed size of one vertex holding the listed channels in channel order; writes each listed channel's offset
// to offsets when given and leaves the other entries alone.
uint32_t ComputeVertexSize(uint32_t channelMask, const VertexChannelFormats& formats, uint8_t* offsets = nullptr);
// Stream 0, running offsets and the formats' format and dimension for each listed channel; returns the stride.
// Unlisted entries stay as they are.
uint32_t BuildVertexChannelsFromMask(uint32_t channelMask, const VertexChannelFormats& formats,
                                     ChannelInfo channels[kShaderChannelCount]);
// The same over maskA | maskB; a channel in maskA takes formatsA, else formatsB.
uint32_t BuildVertexChannelsWithFormats(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
                                        const VertexChannelFormats& formatsB,
                                        ChannelInfo channels[kShaderChannelCount]);

// One side of a channel copy: the description and the block, with the block's real size, which every copy
// checks against the layout before it touches a byte.
struct VertexChannelSpan
{
    const StreamInfo* streams;
    const ChannelInfo* channels;
    uint8_t* data;
    size_t size;
};

// Converts vertexCount elements of one channel between two formats. Components beyond the source's dimension get
// defaultW at index 3 and 0 elsewhere. Reports "Unsupported conversion of vertex formats" and writes nothing
// for a pair that has no conversion; returns whether it converted.
bool ConvertVertexChannel(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint32_t sourceFormat,
                          uint32_t sourceDimension, uint8_t* destination, uint32_t destinationStride,
                          uint32_t destinationFormat, uint32_t destinationDimension, float defaultW);

// Copies or converts the listed channels of vertexCount vertices between two layouts. A channel whose
// vertices do not lie inside either block is skipped, with one report per call.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexChannelSpan& source,
                        const VertexChannelSpan& destination);

// A mesh's vertices: up to eight channels over up to four interleaved streams in one owned block.
// The channel list and the stored size come from game data, so the block's size is checked against the
// layout before every read and write: a block smaller than its layout leaves every channel unreadable.
class VertexData
{
public:
    VertexData() = default;
    // A copy holding those of the requested channels the source has, in the source's streams and formats.
    VertexData(const VertexData& source, uint32_t channelMask);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void Swap(VertexData& other);

    // Recomputes channels and streams (not the block) and returns the data size.
    uint32_t UpdateStreams(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                           const VertexStreamsLayout& streams, const VertexChannelFormats& formats);
    // UpdateStreams, then a block for the new layout holding the kept channels' values. False when the layout
    // does not fit in 32 bits (no vertices left) or the block cannot be allocated (the data stays as it was).
    bool Resize(uint32_t vertexCount, uint32_t channelsToAdd, uint32_t channelsToRemove,
                const VertexStreamsLayout& streams, const VertexChannelFormats& formats);
    // On an empty object: describes the caller's packed array as one channel in stream 0, without owning it.
    void WrapChannel(void* data, uint32_t vertexCount, int channel, uint32_t format, uint32_t dimension);

    VertexStreamsLayout GetStreamsLayout() const;
    VertexChannelFormats GetChannelFormats() const;

    // The channel's bytes at a vertex and the stride; (null, 1) without a block, for an absent channel or when
    // the block is smaller than the layout or the vertex lies beyond the count.
    uint8_t* GetChannelData(int channel, uint32_t vertex, uint32_t& stride) const;
    // White (1.0 per component, 0xFF bytes for byte formats) for colour, zero for the other channels.
    void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Byte-swaps every Float and Half component in place.
    void SwapEndianness();
    // Frees the block only: the description and the vertex count stay, every channel access finds no data.
    void ReleaseData() { FreeData(); }

    // Bytes the layout needs: the end of the last used stream.
    uint64_t GetLayoutSize() const;
    // A block exists and holds every vertex of every stream.
    bool IsDataReadable() const { return m_Data && GetLayoutSize() <= m_DataSize; }
    VertexChannelSpan GetSpan() const { return {m_Streams, m_Channels, m_Data, m_Data ? m_DataSize : 0}; }

    bool HasChannel(int channel) const
    {
        return channel >= 0 && channel < kShaderChannelCount && m_Channels[channel].dimension != 0;
    }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    // The channel exists in this format with at least this many components: readers that take it as such read
    // neither wrong values nor past its element.
    bool HasChannelInForm(int channel, uint32_t format, uint32_t fewestComponents) const
    {
        return HasChannel(channel) && m_Channels[channel].format == format &&
               m_Channels[channel].dimension >= fewestComponents;
    }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    VertexChannelsLayout GetChannelsLayout() const;
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }

    static const char* GetTypeString() { return "VertexData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void FreeData();
    void ClearDescription();
    // Takes a loaded channel list of 0, 6 or 8 entries into the channels; reports and leaves no channels for
    // any other length or for an entry naming a stream, format or dimension that does not exist.
    void TakeStoredChannels(const ChannelInfo* stored, size_t count);
    void LayOutStoredChannels();
    // False (reported, no block) when the memory is not there.
    bool ReplaceBlock(uint32_t dataSize);

    ChannelInfo m_Channels[kShaderChannelCount] = {};
    StreamInfo m_Streams[kMaxVertexStreams] = {};
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
    bool m_OwnsData = true;
};

void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                            VertexData& destination);

// The stored form of one channel description: four bytes.
template <> struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};

// The next vertex block allocation fails as if the memory were not there.
void FailNextVertexDataAllocationForTests();

constexpr uint32_t kVertexDataMetaFlags = 1;

template <typename TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    // The data holds no references.
    if constexpr (!std::is_same_v<TransferFunction, ReferenceRemapTransfer>) {
        transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kVertexDataMetaFlags);
        transfer.Transfer(m_VertexCount, "m_VertexCount", kVertexDataMetaFlags);
        dynamic_array<ChannelInfo> channels(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
            channels.assign(m_Channels, m_Channels + kShaderChannelCount);
        transfer.Transfer(channels, "m_Channels", kVertexDataMetaFlags);
        uint32_t dataSize = m_Data ? m_DataSize : 0;
        transfer.TransferTypelessDataSize("m_DataSize", dataSize);
        if constexpr (TransferFunction::kIsReading) {
            // Offsets are recomputed by the layout rule; the stored size replaces the computed one.
            TakeStoredChannels(channels.data(), channels.size());
            LayOutStoredChannels();
            ReplaceBlock(dataSize);
        }
        transfer.TransferTypelessData(dataSize, m_Data);
    }
}
