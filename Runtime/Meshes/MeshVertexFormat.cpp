#include "Runtime/Meshes/MeshVertexFormat.h"

#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>

namespace {
// Texture-coordinate channels stay wanted even when absent: a missing set borrows a lower one.
constexpr uint32_t kTexCoordChannelsMask = 0x78;

bool IsTexCoordChannel(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

int GetDefaultStreamKind(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? kDefaultStreamNormalTangent
                                                                               : kDefaultStreamWhiteColor;
}

uint32_t GetAlwaysBoundChannels()
{
    return GetGpuCaps().defaultStreamChannelMask;
}
} // namespace

MeshVertexFormat::MeshVertexFormat(int identifier, const VertexChannelsLayout& layout, bool useRealDevice)
    : m_Identifier(identifier), m_Layout(layout), m_UseRealDevice(useRealDevice)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (layout.channels[channel].dimension != 0)
            m_AvailableChannels |= 1u << channel;
}

int MeshVertexFormat::GetStreamCount() const
{
    int highest = 0;
    for (const ChannelInfo& channel : m_Layout.channels)
        if (channel.dimension != 0)
            highest = std::max<int>(highest, channel.stream);
    return highest + 1;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t wantedChannels,
                                                          const MeshVertexFormat* second)
{
    const uint32_t mask = wantedChannels & (GetAlwaysBoundChannels() | m_AvailableChannels | kTexCoordChannelsMask);
    const uint32_t generation = VertexDeclarationCache::GetDestroyGeneration();
    if (generation != m_DeclarationGeneration) {
        m_Declarations.clear();
        m_DeclarationGeneration = generation;
    }
    const int secondIdentifier = second ? second->GetIdentifier() : 0;
    auto keyLess = [](const CachedDeclaration& entry, const std::pair<int, uint32_t>& key) {
        return entry.secondIdentifier != key.first ? entry.secondIdentifier < key.first
                                                   : entry.channelMask < key.second;
    };
    auto found =
        std::lower_bound(m_Declarations.begin(), m_Declarations.end(), std::make_pair(secondIdentifier, mask), keyLess);
    if (found != m_Declarations.end() && found->secondIdentifier == secondIdentifier && found->channelMask == mask)
        return found->declaration;
    VertexDeclaration* declaration = CreateVertexDeclaration(device, mask, second);
    m_Declarations.insert(found, CachedDeclaration{mask, secondIdentifier, declaration});
    return declaration;
}

VertexChannelsLayout MeshVertexFormat::BuildDeclarationLayout(uint32_t channelMask,
                                                              const MeshVertexFormat* second) const
{
    int nextStream = GetStreamCount();
    VertexChannelsLayout secondChannels = {};
    if (second) {
        secondChannels = second->GetLayout();
        int highest = -1;
        for (ChannelInfo& channel : secondChannels.channels) {
            if (channel.dimension == 0)
                continue;
            highest = std::max<int>(highest, channel.stream);
            channel.stream = static_cast<uint8_t>(channel.stream + GetStreamCount());
        }
        nextStream += highest + 1;
    }
    const uint32_t alwaysBound = GetAlwaysBoundChannels();
    VertexChannelsLayout layout = {};
    ChannelInfo texCoordFallback = {};
    int defaultStreams[kDefaultStreamKindCount] = {-1, -1};
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= channelMask; ++channel) {
        const ChannelInfo& taken = secondChannels.channels[channel].dimension != 0 ? secondChannels.channels[channel]
                                                                                   : m_Layout.channels[channel];
        if (IsTexCoordChannel(channel) && taken.dimension != 0)
            texCoordFallback = taken;
        if (!(channelMask & (1u << channel)))
            continue;
        ChannelInfo& out = layout.channels[channel];
        if (taken.dimension != 0) {
            out = taken;
        } else if (IsTexCoordChannel(channel) && texCoordFallback.dimension != 0) {
            out = texCoordFallback;
        } else if (alwaysBound & (1u << channel)) {
            int& stream = defaultStreams[GetDefaultStreamKind(channel)];
            if (stream < 0)
                stream = nextStream++;
            out.stream = static_cast<uint8_t>(stream);
            out.offset = channel == kShaderChannelNormal || channel == kShaderChannelColor ? 0 : 4;
            out.format = kChannelFormatColor;
            out.dimension = 4;
        }
    }
    return layout;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(GfxDevice& device, uint32_t channelMask,
                                                             const MeshVertexFormat* second) const
{
    return device.GetVertexDeclaration(BuildDeclarationLayout(channelMask, second));
}

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsLayout& layout)
{
    auto found = m_Formats.find(layout);
    if (found == m_Formats.end())
        found = m_Formats.emplace(layout, MeshVertexFormat(++m_NextIdentifier, layout)).first;
    return &found->second;
}

MeshVertexFormat* MeshVertexFormatManager::GetDefaultVertexFormat(uint32_t channelMask)
{
    VertexChannelsLayout layout = {};
    BuildVertexChannelsFromMask(channelMask, kDefaultChannelFormats, layout.channels);
    return GetVertexFormat(layout);
}

namespace {
constinit RuntimeStatic<MeshVertexFormatManager> g_MeshVertexFormatManager(kMemManager, 16, "Managers",
                                                                           "MeshVertexFormatManager");
StartupRegistrar g_MeshVertexFormatManagerRegistrar(RuntimeStatic<MeshVertexFormatManager>::Create,
                                                    RuntimeStatic<MeshVertexFormatManager>::Destroy, 0,
                                                    &g_MeshVertexFormatManager);
} // namespace

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    if (!g_MeshVertexFormatManager.Get())
        RuntimeStatic<MeshVertexFormatManager>::Create(&g_MeshVertexFormatManager);
    return *g_MeshVertexFormatManager.Get();
}

int AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int streamCount, int vertexCount,
                            uint32_t wantedChannels, uint32_t availableChannels)
{
    const uint32_t missing = GetAlwaysBoundChannels() & ~availableChannels & wantedChannels;
    int kindStreams[kDefaultStreamKindCount] = {-1, -1};
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (!(missing & (1u << channel)))
            continue;
        int& stream = kindStreams[GetDefaultStreamKind(channel)];
        if (stream >= 0 || streamCount >= kMaxDrawStreams)
            continue;
        stream = streamCount++;
        VertexStreamSource& source = streams[stream];
        source.buffer = device.GetDefaultVertexStream(GetDefaultStreamKind(channel), vertexCount, source.stride);
    }
    return streamCount;
}

int AddDefaultVertexStreamsForRange(GfxDevice& device, VertexStreamSource* streams, int streamCount,
                                    const int rangeCounts[3], uint32_t wantedChannels, uint32_t availableChannels)
{
    const int64_t total = int64_t(rangeCounts[0]) + rangeCounts[1] + rangeCounts[2];
    const int vertexCount = static_cast<int>(std::clamp<int64_t>(total, 0, INT32_MAX));
    return AddDefaultVertexStreams(device, streams, streamCount, vertexCount, wantedChannels, availableChannels);
}
