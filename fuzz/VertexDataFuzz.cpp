// Reads vertex data (channel list, vertex count and data bytes) from arbitrary bytes in either byte order,
// then reads, converts, copies and re-lays out every channel: nothing may touch memory outside the block,
// whatever the channel list claims.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"

#include <algorithm>
#include <vector>

namespace {
volatile uint8_t g_Sink;

template <typename Reader> void ReadVertexData(VertexData& data, const dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader cache(buffer);
    Reader reader(flags);
    reader.GetCache().InitRead(cache, 0, buffer.size());
    reader.Transfer(data, "m_VertexData");
}

void Exercise(VertexData& data)
{
    // Converted copies into plain arrays, as the mesh getters make them; capped so a huge count stays cheap.
    const uint32_t count = std::min<uint32_t>(data.GetVertexCount(), 4096);
    std::vector<float> floats(size_t(count) * 4);
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        // The last byte of the channel in the last vertex.
        uint32_t stride = 0;
        if (data.GetVertexCount() > 0) {
            if (const uint8_t* bytes = data.GetChannelData(channel, data.GetVertexCount() - 1, stride))
                g_Sink = bytes[GetChannelSize(data.GetChannel(channel)) - 1];
        }
        VertexData wrapped;
        wrapped.WrapChannel(floats.data(), count, channel, kChannelFormatFloat, 4);
        CopyVertexDataChannels(count, 1u << channel, data, wrapped);
    }
    VertexData copy(data, data.GetChannelMask());
    data.SwapEndianness();
    data.FillChannelDefaults(0, count, kAllVertexChannelsMask);
    if (data.GetVertexCount() <= 65536)
        data.Resize(data.GetVertexCount() + 1, 0, 0, kDefaultStreamsLayout, kDefaultChannelFormats);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    {
        VertexData vertices;
        ReadVertexData<BinaryStreamReader>(vertices, buffer, 0);
        Exercise(vertices);
    }
    {
        VertexData vertices;
        ReadVertexData<SwappedBinaryStreamReader>(vertices, buffer, kSwapByteOrder);
        Exercise(vertices);
    }
    return 0;
}
