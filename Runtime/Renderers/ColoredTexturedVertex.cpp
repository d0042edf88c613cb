#include "Runtime/Renderers/ColoredTexturedVertex.h"

#include "Runtime/Meshes/MeshVertexFormat.h"

uint32_t ColoredTexturedChannelMask()
{
    return (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
}

MeshVertexFormat& ColoredTexturedVertexFormat()
{
    static MeshVertexFormat* format = [] {
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
        return GetMeshVertexFormatManager().GetVertexFormat(layout);
    }();
    return *format;
}
