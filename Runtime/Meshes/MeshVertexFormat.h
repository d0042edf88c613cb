#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexData.h"

#include <cstdint>
#include <map>
#include <vector>

// One distinct channel layout, with the device declarations made for it: one per combination of the channels
// a pass reads and the format of an optional second mesh drawn along with it. The declarations belong to the
// device's declaration cache; a format only points at them, and forgets them once any device cache destroyed
// declarations (formats live for the process, devices may not).
//
// Declarations are asked of the device the caller passes: the current device, or the device that really
// talks to the graphics API for a format whose real-device flag is set.
class MeshVertexFormat
{
public:
    MeshVertexFormat(int identifier, const VertexChannelsLayout& layout, bool useRealDevice = false);

    int GetIdentifier() const { return m_Identifier; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    bool UsesRealDevice() const { return m_UseRealDevice; }
    // 1 + the highest stream of a present channel; 1 when none is present.
    int GetStreamCount() const;

    // The cached declaration for the wanted channels (restricted to what can be fed), made on a miss.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t wantedChannels, const MeshVertexFormat* second);
    VertexDeclaration* CreateVertexDeclaration(GfxDevice& device, uint32_t channelMask,
                                               const MeshVertexFormat* second) const;
    // The layout the device gets: this format's streams, then the second format's, then default streams for
    // always-bound channels neither has.
    VertexChannelsLayout BuildDeclarationLayout(uint32_t channelMask, const MeshVertexFormat* second) const;

    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

private:
    struct CachedDeclaration
    {
        uint32_t channelMask;
        int secondIdentifier;
        VertexDeclaration* declaration;
    };

    int m_Identifier;
    uint32_t m_AvailableChannels = 0;
    VertexChannelsLayout m_Layout;
    std::vector<CachedDeclaration, stl_allocator<CachedDeclaration, kMemGeometry>> m_Declarations;
    uint32_t m_DeclarationGeneration = 0;
    bool m_UseRealDevice;
};

// Every distinct layout interned once; formats live until the manager goes at shutdown, so pointers to them
// stay valid.
class MeshVertexFormatManager
{
public:
    MeshVertexFormat* GetVertexFormat(const VertexChannelsLayout& layout);
    // The format of the default layout (one stream, default formats) of the channels.
    MeshVertexFormat* GetDefaultVertexFormat(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    using FormatMap = std::map<VertexChannelsLayout, MeshVertexFormat, std::less<VertexChannelsLayout>,
                               stl_allocator<std::pair<const VertexChannelsLayout, MeshVertexFormat>, kMemGeometry>>;
    FormatMap m_Formats;
    int m_NextIdentifier = 0;
};

// The process-wide manager: made by its start-up entry, or on first use before the start-up run.
MeshVertexFormatManager& GetMeshVertexFormatManager();

// Appends to a draw's streams the device's default buffers that declarations reference for always-bound
// channels the mesh lacks: kind 1 for normal and tangent, kind 0 for the others, each once, numbered from the
// current stream count in order of first use. Returns the new stream count; streams holds at least
// kMaxDrawStreams entries.
constexpr int kMaxDrawStreams = kMaxVertexStreams * 2 + kDefaultStreamKindCount;
int AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int streamCount, int vertexCount,
                            uint32_t wantedChannels, uint32_t availableChannels);
// The same for a draw whose vertex count is the sum of the three counts of a draw range.
int AddDefaultVertexStreamsForRange(GfxDevice& device, VertexStreamSource* streams, int streamCount,
                                    const int rangeCounts[3], uint32_t wantedChannels, uint32_t availableChannels);
